/*
 * Wraps one libcurl easy transfer per request. Setters fill a header map, body fields and query
 * parameters; Get and Post encode them, and do_ builds the URL and header list, configures libcurl
 * and runs the transfer synchronously. libcurl reports through three callbacks sharing one
 * Transfer record: OnHeader restarts the response at each status line, OnBody buffers the body
 * under a size cap, and OnProgress enforces a stop request and, with an explicit proxy, a header
 * deadline. Afterwards the client keeps the response record, accumulates cookies and inflates a
 * gzip body when it can.
 */
#include "utils/http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <strings.h>

#include "utils/env.h"
#include "utils/gzip.h"
#include "utils/http_encoding.h"

namespace client::utils {
namespace {

using Clock = std::chrono::steady_clock;

// Followed redirects allowed before libcurl fails the transfer.
constexpr long kMaxRedirects = 10;
// Both proxy limits apply only when SetProxy gave a proxy, not for one taken from the environment.
constexpr std::chrono::milliseconds kProxyConnectTimeout{10000};
constexpr std::chrono::milliseconds kProxyHeaderTimeout{5000};
// A gzip reply inflating beyond this is kept as it came.
constexpr std::size_t kMaxInflatedBody = 64u << 20;
// A reply body beyond this fails the request before it is held in memory.
constexpr std::size_t kMaxReplyBody = 64u << 20;

// One overloaded deleter frees each libcurl type with its own cleanup call, so all three
// unique_ptr aliases share it.
struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlDeleter>;
using UrlHandle = std::unique_ptr<CURLU, CurlDeleter>;

// curl_global_init must run once before other libcurl use and is not safe to call concurrently;
// call_once covers clients that start their first request on several threads.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sizes are compared first, so strncasecmp reads exactly that many bytes of each view, which need
// not be null-terminated.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Strips spaces, tabs and line ends at both sides; "  a b\r\n" gives "a b" and all-blank text
// gives an empty view.
std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
  HttpResponse response;
  // Set by the first status line, including a proxy's CONNECT answer; from then on the header
  // deadline no longer applies.
  bool got_headers = false;
  std::string body;
  bool body_too_large = false;
  CURL* handle = nullptr;
  bool header_deadline = false;  // limit the wait from request sent to reply headers
  bool header_deadline_passed = false;
  std::optional<Clock::time_point> sent_at;
  std::stop_token stop;
  bool abandoned = false;
};

// Returning less than was offered makes libcurl end the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (size * count > kMaxReplyBody - transfer.body.size()) {
    transfer.body_too_large = true;
    return 0;
  }
  transfer.body.append(data, size * count);
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new reply begins (after a redirect or a proxy's CONNECT answer).
    transfer.response = {};
    transfer.got_headers = true;
    size_t space = line.find(' ');
    // The three characters after the first space: "HTTP/1.1 200 OK" gives 200.
    if (space != std::string_view::npos) transfer.response.status = std::atol(std::string(line.substr(space + 1, 3)).c_str());
    return size * count;
  }
  size_t colon = line.find(':');
  // Lines without a colon, such as the blank line ending the headers, are skipped; values lose
  // surrounding blanks.
  if (colon != std::string_view::npos && colon > 0) {
    transfer.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t upload_total, curl_off_t upload_now) {
  auto& transfer = *static_cast<Transfer*>(user);
  // A nonzero return aborts the transfer; libcurl calls this roughly once a second even when no
  // data moves, which bounds how late a stop is noticed.
  if (transfer.stop.stop_requested()) {
    transfer.abandoned = true;
    return 1;
  }
  if (!transfer.header_deadline || transfer.got_headers) return 0;
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  // The clock starts once libcurl has a pretransfer time and reports the whole upload done, that
  // is, once the request is out.
  if (!transfer.sent_at && pretransfer > 0 && upload_now >= upload_total) transfer.sent_at = Clock::now();
  transfer.header_deadline_passed = transfer.sent_at && Clock::now() - *transfer.sent_at > kProxyHeaderTimeout;
  return transfer.header_deadline_passed ? 1 : 0;
}

// Parses with libcurl's URL API only to validate; flags can relax parsing, as CURLU_GUESS_SCHEME
// does for a proxy given without a scheme.
bool IsParsableUrl(const std::string& url, unsigned flags = 0) {
  UrlHandle handle(curl_url());
  return handle && curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), flags) == CURLUE_OK;
}

// The proxy from the standard environment variables for a URL of this
// scheme, upper case first.
void UseEnvironmentProxy(CURL* curl, const std::string& url) {
  const bool https = url.size() >= 6 && EqualsIgnoringCase(std::string_view(url).substr(0, 6), "https:");
  std::string proxy = https ? FirstEnv({"HTTPS_PROXY", "https_proxy"}) : FirstEnv({"HTTP_PROXY", "http_proxy"});
  if (proxy.empty()) proxy = FirstEnv({"ALL_PROXY", "all_proxy"});
  // Set even when empty: an empty proxy string makes libcurl use no proxy instead of reading the
  // environment itself.
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  if (proxy.empty()) return;
  std::string no_proxy = FirstEnv({"NO_PROXY", "no_proxy"});
  if (!no_proxy.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str());
}

std::expected<HeaderList, std::string> BuildHeaders(const std::map<std::string, std::string>& headers, bool gzip_body) {
  HeaderList list;
  auto add = [&list](const std::string& line) { list.reset(curl_slist_append(list.release(), line.c_str())); };
  bool accept_encoding = false;
  for (const auto& [name, value] : headers) {
    if (!IsValidHeaderName(name)) return std::unexpected("invalid header field name \"" + name + "\"");
    if (!IsValidHeaderValue(value)) return std::unexpected("invalid header field value for \"" + name + "\"");
    std::string key = CanonicalHeaderKey(name);
    // Compared after CanonicalHeaderKey, so a caller's own Accept-Encoding whose canonical key is
    // exactly this replaces the default below.
    accept_encoding |= key == "Accept-Encoding";
    // "Name;" is libcurl's way to send a header with an empty value.
    add(value.empty() ? key + ";" : key + ": " + value);
  }
  if (gzip_body) add("Content-Encoding: gzip");
  if (!accept_encoding) add("Accept-Encoding: gzip");
  add("Expect:");  // send bodies at once instead of waiting for "100 Continue"
  return list;
}

// Appends the name=value part of every Set-Cookie header, trimmed; "sid = abc; Path=/" adds
// "sid=abc". Entries without "=" or with an empty name are skipped, and earlier cookies are kept,
// so a repeated name appears twice.
void CollectCookies(const HttpResponse& response, std::string& cookies) {
  for (const auto& [name, value] : response.headers) {
    if (!EqualsIgnoringCase(name, "Set-Cookie")) continue;
    std::string_view pair = Trim(std::string_view(value).substr(0, value.find(';')));
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos || Trim(pair.substr(0, equals)).empty()) continue;
    if (!cookies.empty()) cookies += "; ";
    cookies += Trim(pair.substr(0, equals));
    cookies += '=';
    cookies += Trim(pair.substr(equals + 1));
  }
}

// True when any Content-Encoding or Accept-Encoding value contains "gzip"; do_ then tries to
// inflate the body.
bool SaysGzip(const HttpResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if ((EqualsIgnoringCase(name, "Content-Encoding") || EqualsIgnoringCase(name, "Accept-Encoding")) &&
        value.find("gzip") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return {};
}

struct HttpClient::Fields {
  std::map<std::string, nlohmann::json> postData;
  std::map<std::string, nlohmann::json> query;
};

HttpClient::HttpClient() : fields_(std::make_unique<Fields>()) {}
HttpClient::~HttpClient() = default;

void HttpClient::AddHeader(std::string key, std::string value) { headers_[std::move(key)] = std::move(value); }
void HttpClient::SetCookie(std::string cookie) { headers_["Cookie"] = std::move(cookie); }
void HttpClient::AddFormData(std::string key, nlohmann::json value) {
  fields_->postData[std::move(key)] = std::move(value);
}
void HttpClient::AddQuery(std::string key, nlohmann::json value) {
  fields_->query[std::move(key)] = std::move(value);
}
void HttpClient::SetPostDataType(int type) { postDataType_ = type; }
void HttpClient::SetPostContents(std::string body) { postContents_ = std::move(body); }
void HttpClient::SetTimeout(std::chrono::milliseconds timeout) { timeOut_ = timeout; }
void HttpClient::SetUseGZip(bool on) { useGZip_ = on; }
void HttpClient::SetProxy(std::string url) { proxy_ = std::move(url); }
void HttpClient::SetNotRedirect(bool on) { notRedirect_ = on; }
void HttpClient::SetStopToken(std::stop_token stop) { stop_ = std::move(stop); }

std::string HttpClient::GetQuery() const { return EncodeFormPairs(fields_->query); }

// Must run before BuildHeaders, because it writes the Content-Type that the header list then
// carries.
std::string HttpClient::GetPostData() {
  if (fields_->postData.empty()) return {};
  if (postDataType_ == kPostMultipart) {
    MultipartForm form = EncodeMultipart(fields_->postData);
    headers_["Content-Type"] = form.content_type;
    return std::move(form.body);
  }
  std::string body;
  if (postDataType_ == kPostJson) {
    nlohmann::json object(fields_->postData);
    // Compact output (indent -1); invalid UTF-8 in strings is replaced rather than thrown on.
    body = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    headers_["Content-Type"] = "application/json; charset=utf-8";
  } else {
    body = EncodeFormPairs(fields_->postData);
    headers_["Content-Type"] = "application/x-www-form-urlencoded";
  }
  fields_->postData.clear();
  return body;
}

std::expected<std::string, std::string> HttpClient::Post(std::string_view url) {
  // The encoded fields are kept in postContents_, so a later Post on this client sends the same
  // body again.
  if (postContents_.empty()) postContents_ = GetPostData();
  return do_("POST", std::string(url), postContents_);
}

std::expected<std::string, std::string> HttpClient::Get(std::string_view url) {
  std::string target(url);
  std::string fields = GetPostData();
  if (!fields.empty()) {
    // Joins with "?" when the URL has no query yet, else with "&" unless one already ends it:
    // "h/p" gives "h/p?a=1", "h/p?x=1" gives "h/p?x=1&a=1".
    if (target.find('?') == std::string::npos) {
      target += '?';
    } else if (!target.ends_with('&')) {
      target += '&';
    }
    target += fields;
  }
  return do_("GET", std::move(target), {});
}

std::expected<std::string, std::string> HttpClient::do_(const char* method, std::string url, std::string_view body) {
  InitCurlOnce();
  // Query parameters go after any body fields Get appended; they are not cleared, so every request
  // repeats them.
  if (std::string query = GetQuery(); !query.empty()) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += query;
  }
  if (!IsParsableUrl(url)) return std::unexpected("parse \"" + url + "\": invalid URL");

  std::string compressed;
  const bool gzip_body = useGZip_ && !body.empty();
  if (gzip_body) {
    GzipResult result = GzipCompress(body);
    if (!result.error.empty()) std::printf("-----gzip is faild,err: %s\n", result.error.c_str());
    compressed = std::move(result.bytes);
    // body now views compressed, which lives until do_ returns, so the buffer libcurl reads stays
    // valid through the transfer.
    body = compressed;
  }
  auto headers = BuildHeaders(headers_, gzip_body);
  if (!headers) return std::unexpected(headers.error());

  CurlHandle curl(curl_easy_init());
  if (!curl) return std::unexpected("cannot create an HTTP transfer");
  Transfer transfer;
  transfer.handle = curl.get();
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which matters when requests run on several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers->get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeOut_.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, notRedirect_ ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (std::string_view(method) == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // POSTFIELDS keeps only the pointer, so body must stay alive until perform returns; the
    // explicit size also allows bytes of value zero.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (proxy_.empty()) {
    UseEnvironmentProxy(c, url);
  } else {
    // An unparsable proxy means no proxy, not the environment's.
    curl_easy_setopt(c, CURLOPT_PROXY, IsParsableUrl(proxy_, CURLU_GUESS_SCHEME) ? proxy_.c_str() : "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kProxyConnectTimeout.count()));
    transfer.header_deadline = true;
  }
  transfer.stop = stop_;
  // libcurl calls the progress callback only with NOPROGRESS off, so it is enabled only when a
  // deadline or a stoppable token needs it.
  if (transfer.header_deadline || transfer.stop.stop_possible()) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode code = curl_easy_perform(c);
  // Kept even when the transfer fails, as long as some status line arrived; otherwise the previous
  // record stays.
  if (transfer.got_headers) response_ = transfer.response;
  if (code != CURLE_OK) {
    // Causes set by the callbacks take precedence over libcurl's own text, since they explain why
    // a callback aborted the transfer.
    std::string detail = transfer.abandoned                ? "abandoned"
                         : transfer.header_deadline_passed ? "timeout awaiting response headers"
                         : transfer.body_too_large         ? "reply body larger than 64 MiB"
                         : error_text[0] != '\0'           ? error_text
                                                            : curl_easy_strerror(code);
    return std::unexpected(std::string(method) + " \"" + url + "\": " + detail);
  }
  // Cookies are gathered only from successful transfers, and only from the last reply's headers,
  // since OnHeader resets them at each status line.
  CollectCookies(transfer.response, receiveCookie_);
  if (SaysGzip(transfer.response)) {
    // An inflate failure or a result beyond kMaxInflatedBody falls through to the raw body.
    if (auto inflated = GzipDecompress(transfer.body, kMaxInflatedBody)) return *std::move(inflated);
  }
  return std::move(transfer.body);
}

}  // namespace client::utils
