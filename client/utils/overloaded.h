#pragma once
// One visitor made of several lambdas, for std::visit over a variant: each
// alternative goes to the lambda that takes it.

namespace client::utils {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

}  // namespace client::utils
