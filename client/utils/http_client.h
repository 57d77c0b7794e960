#pragma once
// A one-shot HTTP request object on libcurl. The caller fills in body fields,
// query parameters, headers and limits, then calls Get or Post, which give the
// whole reply body. Every reply that arrives is a success, whatever its status
// code; callers judge replies by their content. Not for use by two threads at
// once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace client::utils {

// The last reply's record: its status and headers (of the final reply when
// redirects were followed).
struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received

  // The first value of a header, names compared without regard to case; "" if absent.
  std::string Header(std::string_view name) const;
};

// Body encodings; any value other than kPostJson and kPostMultipart gives a
// URL-encoded form.
inline constexpr int kPostJson = 1;
inline constexpr int kPostForm = 2;
inline constexpr int kPostMultipart = 3;

class HttpClient {
 public:
  // A time-out of 30 s and a URL-encoded form body.
  HttpClient();
  ~HttpClient();

  void AddHeader(std::string key, std::string value);
  void SetCookie(std::string cookie);
  void AddFormData(std::string key, nlohmann::json value);
  void AddQuery(std::string key, nlohmann::json value);
  void SetPostDataType(int type);
  // A body sent unchanged by Post; the caller then also sets "Content-Type".
  void SetPostContents(std::string body);
  // For the whole request including reading the body; 0 means no limit.
  void SetTimeout(std::chrono::milliseconds timeout);
  // Compress a non-empty request body with gzip.
  void SetUseGZip(bool on);
  // A proxy for this client alone; empty: the standard proxy environment
  // variables (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY, upper or lower case).
  void SetProxy(std::string url);
  // Return a redirect reply itself instead of following it.
  void SetNotRedirect(bool on);
  // A request in progress is abandoned soon after a stop is asked for (within
  // about a second, whatever the peer does), and fails with "abandoned".
  void SetStopToken(std::stop_token stop);

  // Cookies received so far, "name=value" pairs joined by "; ".
  const std::string& GetCookie() const { return receiveCookie_; }
  const std::optional<HttpResponse>& GetResponse() const { return response_; }

  // The query parameters, percent-encoded, joined by "&".
  std::string GetQuery() const;
  // Encodes the body fields by the body type and sets "Content-Type"; JSON and
  // form bodies empty the fields. Nothing when there are no fields.
  std::string GetPostData();

  // Sends the preset body, or else the encoded body fields.
  std::expected<std::string, std::string> Post(std::string_view url);
  // Appends the encoded body fields to the URL and sends no body.
  std::expected<std::string, std::string> Get(std::string_view url);

 private:
  std::expected<std::string, std::string> do_(const char* method, std::string url, std::string_view body);

  // The body fields and the query parameters, kept out of line so that this
  // header does without the JSON library.
  struct Fields;
  std::unique_ptr<Fields> fields_;
  std::string postContents_;
  std::map<std::string, std::string> headers_;
  std::chrono::milliseconds timeOut_{30000};
  int postDataType_ = kPostForm;
  bool useGZip_ = false;
  std::string receiveCookie_;
  std::string proxy_;
  std::optional<HttpResponse> response_;
  bool notRedirect_ = false;
  std::stop_token stop_;
};

}  // namespace client::utils
