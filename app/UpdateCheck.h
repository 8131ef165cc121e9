#pragma once
// The check for a newer version: one GET of the maker's version address, a short plain-text
// reply "<format> <build> <word> <address>", and the user told or offered the download page.
//
// The exchange is guarded: bounded connect and total times, at most 1024 bytes read, no
// redirects, only status 200 accepted; the reply's four fields are all required; the download
// address is opened only when it is an http or https address on the maker's own host, and only
// with the default browser. The network part runs on a worker thread; the answer is handled
// on the user-interface thread through a post hook.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// This program's build; a reply with a larger build number offers the new version.
constexpr int kProgramBuild = 128;
constexpr std::size_t kMaxReplyBytes = 1024;

// The version address this program was built with.
std::string DefaultUpdateUrl();

struct UpdateFetch {
  bool ok = false;       // status 200 and a body read
  long status = 0;       // the HTTP status (0 when no answer)
  std::string body;      // at most kMaxReplyBytes
};

struct UpdateTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds total{15000};
};

// One GET of `url` (http or https only; no redirects followed).
UpdateFetch FetchUpdateInfo(const std::string& url, const UpdateTimeouts& timeouts = {});

struct UpdateReply {
  int format = 0;
  int build = 0;
  std::string word;
  std::string address;
};
// Reads the four white-space separated fields of `body` (cut to kMaxReplyBytes); false when
// one is missing or a number is not a number in the int range.
bool ParseUpdateReply(std::string_view body, UpdateReply& reply);

// True when `address` is an http or https address whose host is `makerHost` (no user part,
// no spaces or control characters).
bool IsMakerAddress(const std::string& address, const std::string& makerHost);
// The host of an http or https address ("" when it has none).
std::string HostOf(const std::string& address);

struct UpdateCheckHooks {
  // Opens a web address with the default browser (OpenWithDefaultBrowser when empty).
  std::function<bool(const std::wstring& address)> openInBrowser;
  // The silent notice: true for "はい"; `dontNotify` takes the check box (whatever the end).
  std::function<bool(bool& dontNotify)> notice;
  // Runs a function on the user-interface thread (at once when empty).
  std::function<void(std::function<void()>)> post;
  // Called on the user-interface thread with the result once the check has ended.
  std::function<void(bool result)> done;
};

// What the user-interface thread does with a fetched reply: the messages of the interactive
// mode, the notice of the silent one, the page opened. True when a reply of format 1 was read.
bool HandleUpdateFetch(const UpdateFetch& fetch, bool interactive, const std::string& makerHost,
                       const UpdateCheckHooks& hooks);

// Fetches `url` on a worker thread and hands the result to HandleUpdateFetch through
// hooks.post; returns at once. The worker is detached: its result is dropped when the
// application has gone (the post hook decides).
void StartUpdateCheck(const std::string& url, bool interactive, UpdateCheckHooks hooks,
                      UpdateTimeouts timeouts = {});
// The same, waiting for the fetch on this thread (tests, and the first start's question).
bool RunUpdateCheck(const std::string& url, bool interactive, const UpdateCheckHooks& hooks,
                    UpdateTimeouts timeouts = {});
