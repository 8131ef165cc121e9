/*
 * Fetches the version reply with libcurl, splits it into four fields and decides what the user
 * sees. FetchUpdateInfo fills an UpdateFetch. HandleUpdateFetch parses it, compares the build with
 * kProgramBuild and opens the reply's address only when IsMakerAddress matches it against the host
 * of the URL that was fetched. StartUpdateCheck fetches on a detached thread and hands the
 * handling to hooks.post, while RunUpdateCheck does both steps on the calling thread.
 */
#include "app/UpdateCheck.h"

#include <curl/curl.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/InfoCommands.h"
#include "core/Settings.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

#ifndef TV_UPDATE_URL
#define TV_UPDATE_URL "http://www.kelvoria.example/version/tavelund_viewer_orbix_ja"
#endif

namespace {

enum : unsigned {
  IDS_UP_TO_DATE = 282,
  IDS_BAD_REPLY = 284,
  IDS_NO_INFO = 286,
  IDS_OPEN_PAGE = 289,
};

// libcurl write callback that appends only the room left. Any count other than n makes libcurl
// stop with CURLE_WRITE_ERROR. Example: with 1000 bytes held and a 100-byte chunk, 24 bytes are
// appended, the size reaches 1024 and 0 is returned.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t n = size * count;
  const size_t room = kMaxReplyBytes - body->size();
  body->append(data, n < room ? n : room);
  // Once the buffer is full the transfer stops: the rest is never read.
  return body->size() >= kMaxReplyBytes ? 0 : n;
}

// curl_global_init must run before other libcurl calls and is not thread-safe, so call_once lets
// only the first of several worker threads run it.
void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The C locale's isspace set, without locale dependence.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Eleven characters fit "-2147483648". The end check rejects trailing text such as "12a". The
// range check matters where long is wider than int.
bool ParseInt(const std::string& s, int& out) {
  if (s.empty() || s.size() > 11) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string DefaultUpdateUrl() { return TV_UPDATE_URL; }

UpdateFetch FetchUpdateInfo(const std::string& url, const UpdateTimeouts& timeouts) {
  UpdateFetch fetch;
  CurlGlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) return fetch;
  // Only http and https, no redirects, no signals in the worker thread, and bounded connect and
  // total times (5000 and 15000 ms by default).
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "HTTP Get Application version info");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch.body);
  const CURLcode rc = curl_easy_perform(curl);
  // The status stays 0 when no answer came.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetch.status);
  curl_easy_cleanup(curl);
  // A reply cut at the byte limit ends in a write error from WriteBody and still counts as read.
  const bool full = rc == CURLE_WRITE_ERROR && fetch.body.size() >= kMaxReplyBytes;
  fetch.ok = (rc == CURLE_OK || full) && fetch.status == 200;
  return fetch;
}

bool ParseUpdateReply(std::string_view body, UpdateReply& reply) {
  // Direct callers may pass longer bodies, so the cut is repeated here.
  if (body.size() > kMaxReplyBytes) body = body.substr(0, kMaxReplyBytes);
  // The reply ends at its first zero byte, like the text it always was.
  if (auto zero = body.find('\0'); zero != std::string_view::npos) body = body.substr(0, zero);
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < body.size() && fields.size() < 4) {
    while (i < body.size() && IsSpace(body[i])) ++i;
    const size_t start = i;
    while (i < body.size() && !IsSpace(body[i])) ++i;
    if (i > start) fields.emplace_back(body.substr(start, i - start));
  }
  if (fields.size() < 4) return false;
  // A local copy leaves `reply` untouched when parsing fails.
  UpdateReply r;
  if (!ParseInt(fields[0], r.format) || !ParseInt(fields[1], r.build)) return false;
  r.word = fields[2];
  r.address = fields[3];
  reply = std::move(r);
  return true;
}

std::string HostOf(const std::string& address) {
  const std::string lower = Lower(address);
  size_t start;
  if (lower.rfind("http://", 0) == 0)
    start = 7;
  else if (lower.rfind("https://", 0) == 0)
    start = 8;
  else
    return {};
  const size_t end = lower.find_first_of("/?#", start);
  std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.find('@') != std::string::npos) return {};  // no user part
  if (auto colon = authority.rfind(':'); colon != std::string::npos && authority.find(']') == std::string::npos)
    authority = authority.substr(0, colon);
  return authority;
}

// Bytes up to space and DEL are refused before the host is read. An empty host never matches.
bool IsMakerAddress(const std::string& address, const std::string& makerHost) {
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7f) return false;
  const std::string host = HostOf(address);
  return !host.empty() && host == Lower(makerHost);
}

// False only for a failed fetch or a bad reply; in silent mode neither shows anything.
bool HandleUpdateFetch(const UpdateFetch& fetch, bool interactive, const std::string& makerHost,
                       const UpdateCheckHooks& hooks) {
  if (!fetch.ok) {
    if (interactive) ShowMessage(IDS_NO_INFO, MB_OK);
    return false;
  }
  UpdateReply reply;
  if (!ParseUpdateReply(fetch.body, reply) || reply.format != 1) {
    if (interactive) ShowMessage(IDS_BAD_REPLY, MB_OK);
    return false;
  }
  // An equal build counts as up to date.
  if (reply.build <= kProgramBuild) {
    if (interactive) ShowMessage(IDS_UP_TO_DATE, MB_OK | MB_ICONINFORMATION);
    return true;
  }
  bool open;
  if (interactive) {
    open = ShowMessage(IDS_OPEN_PAGE, MB_YESNO) == IDYES;
  } else {
    // Without a notice hook nothing opens; a ticked box clears the start-up check setting.
    bool dontNotify = false;
    open = hooks.notice ? hooks.notice(dontNotify) : false;
    if (dontNotify) bCheckNewVersionAtStart = false;
  }
  // Only a page on the maker's own site is ever opened, and only by the browser.
  if (open && IsMakerAddress(reply.address, makerHost)) {
    const std::wstring address = Utf8ToWide(reply.address);
    if (hooks.openInBrowser)
      hooks.openInBrowser(address);
    else
      OpenWithDefaultBrowser(address);
  }
  return true;
}

// Without a post hook, the handling and hooks.done run on the worker thread.
void StartUpdateCheck(const std::string& url, bool interactive, UpdateCheckHooks hooks, UpdateTimeouts timeouts) {
  std::thread([url, interactive, hooks = std::move(hooks), timeouts] {
    UpdateFetch fetch = FetchUpdateInfo(url, timeouts);
    auto handle = [fetch = std::move(fetch), interactive, hooks, host = HostOf(url)] {
      const bool result = HandleUpdateFetch(fetch, interactive, host, hooks);
      if (hooks.done) hooks.done(result);
    };
    if (hooks.post)
      hooks.post(std::move(handle));
    else
      handle();
  }).detach();
}

// hooks.done runs here too, before the result is returned.
bool RunUpdateCheck(const std::string& url, bool interactive, const UpdateCheckHooks& hooks, UpdateTimeouts timeouts) {
  const bool result = HandleUpdateFetch(FetchUpdateInfo(url, timeouts), interactive, HostOf(url), hooks);
  if (hooks.done) hooks.done(result);
  return result;
}
