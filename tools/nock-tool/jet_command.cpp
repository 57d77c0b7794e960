#include "jet_command.h"

#include <algorithm>
#include <span>
#include <vector>

#include "noun_text.h"
#include "prover_jets/hot.h"

namespace nock_tool {
namespace {

std::vector<std::string_view> split_names(std::string_view names) {
  std::vector<std::string_view> out;
  while (!names.empty()) {
    const size_t start = names.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    names.remove_prefix(start);
    const size_t end = std::min(names.find(' '), names.size());
    out.push_back(names.substr(0, end));
    names.remove_prefix(end);
  }
  return out;
}

bool path_ends_with(std::span<const vm::jets::hot::HotPathElement> path,
                    std::span<const std::string_view> names) {
  if (names.empty() || names.size() > path.size()) return false;
  const auto tail = path.last(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (tail[i].is_pair() || tail[i].name_text() != names[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<vm::jets::Jet> find_jet(std::string_view names) {
  const auto wanted = split_names(names);
  for (const auto& row : prover_jets::hot::kernel_hot_rows()) {
    if (path_ends_with(row.path, wanted)) return row.jet;
  }
  return std::nullopt;
}

std::optional<JetReport> call_jet(vm::interpreter::Context& context, vm::jets::Jet jet, vm::noun::Noun subject,
                                  uint64_t limit) {
  const auto product = jet(context, subject);
  if (!product && product.error().is_punt()) return JetReport{false, "punt"};
  if (!product) return JetReport{true, debug_string(product.error().error())};
  std::string text;
  if (!print_noun(text, *product, limit)) return std::nullopt;
  return JetReport{false, std::move(text)};
}

}  // namespace nock_tool
