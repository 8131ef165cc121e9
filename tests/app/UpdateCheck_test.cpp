// The update check against a loopback HTTP server run by the test itself (127.0.0.1, port 0,
// a bounded number of connections, stops by itself): what the user is told, what would be
// opened (recorded, never opened), and the guards on the reply and on the address.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/UpdateCheck.h"
#include "core/Settings.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"

namespace {

using namespace std::chrono_literals;

// Answers each connection with `reply` (a whole HTTP response); with an empty reply it reads
// the request and says nothing until the test ends. Serves at most `maxConnections` and gives
// up after `lifetime` in any case.
class LoopbackServer {
 public:
  // Binds to the loopback address with port 0 so the kernel chooses a free port, which getsockname
  // then reads back into port_; each test gets its own server with no fixed port to clash. The
  // thread is started last, once fd_ and port_ are set, because Serve uses both.
  explicit LoopbackServer(std::string reply, int maxConnections = 2, std::chrono::milliseconds lifetime = 5s)
      : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 4);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, maxConnections, lifetime] { Serve(maxConnections, lifetime); });
  }
  // stop_ is set before the join because Serve only exits on stop_, the connection limit or the
  // deadline; a silent server would otherwise hold the test for its whole lifetime. The listening
  // socket is closed only after the thread no longer polls it.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  std::string Url(const std::string& path = "/version/tavelund_viewer_orbix_ja") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int served() const { return served_; }

 private:
  // Runs on the server thread and handles one connection at a time, counting each accepted one in
  // served_ before reading it.
  void Serve(int maxConnections, std::chrono::milliseconds lifetime) {
    const auto end = std::chrono::steady_clock::now() + lifetime;
    while (!stop_ && served_ < maxConnections && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms poll keeps the loop waking up to check stop_, the connection count and the
      // deadline; a poll that times out or fails just goes round again.
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++served_;
      // Read the request head (bounded) before answering.
      std::string request;
      char buf[1024];
      // Stops at the blank line that ends the request head, or after 8192 bytes, or when the
      // client stays quiet for a second or closes, so a bad client cannot stall the server.
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 1000) <= 0) break;
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      // An empty reply keeps the connection open and unanswered until the test ends or the
      // lifetime runs out, which is what forces the client's own time-out.
      if (reply_.empty()) {
        while (!stop_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
      } else {
        size_t sent = 0;
        // send may write only part of the buffer, so it loops on the remainder; MSG_NOSIGNAL turns
        // a write to a client that already hung up into an error instead of SIGPIPE.
        while (sent < reply_.size()) {
          const ssize_t n = send(c, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
      }
      close(c);
    }
  }

  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  // Atomic because the server thread increments it while the test thread reads it through
  // served().
  std::atomic<int> served_{0};
  std::thread thread_;
};

std::string Http(int status, const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// Short limits keep the time-out cases to about a second instead of the check's normal wait.
const UpdateTimeouts kShort{500ms, 1000ms};

// Records browser openings in opened instead of launching anything, and restores
// bCheckNewVersionAtStart afterwards since some cases switch it off.
struct UpdateCheckTest : ::testing::Test {
  ScopedUiRecorder ui;
  std::vector<std::wstring> opened;
  UpdateCheckHooks hooks;
  bool atStart = bCheckNewVersionAtStart;
  UpdateCheckTest() {
    hooks.openInBrowser = [this](const std::wstring& a) {
      opened.push_back(a);
      return true;
    };
  }
  ~UpdateCheckTest() override { bCheckNewVersionAtStart = atStart; }
};

TEST_F(UpdateCheckTest, InteractiveRepliesTable) {
  const std::string pad(1500, ' ');
  struct Case {
    const char* name;
    int status;
    std::string body;  // "{host}" becomes 127.0.0.1:<port>
    bool result;
    unsigned message;  // the message shown
    bool pageOpened;
  };
  const Case cases[] = {
      {"newer", 200, "1 129 w http://{host}/download\n", true, 289, true},
      {"same", 200, "1 128 w http://{host}/download", true, 282, false},
      {"older", 200, "1 3 w http://{host}/download", true, 282, false},
      {"other format", 200, "2 200 w http://{host}/download", false, 284, false},
      {"not found", 404, "1 129 w http://{host}/download", false, 286, false},
      {"redirect not followed", 302, "", false, 286, false},
      {"1,500-byte body", 200, "1 129 w http://{host}/download" + pad + "junk", true, 289, true},
      {"5,000-byte word", 200, "1 129 " + std::string(5000, 'w') + " http://{host}/download", false, 284, false},
      {"empty body", 200, "", false, 284, false},
      {"three fields", 200, "1 129 w", false, 284, false},
      {"number too large", 200, "1 99999999999 w http://{host}/", false, 284, false},
      {"file address", 200, "1 129 w file:///etc/passwd", true, 289, false},
      {"host not the maker's", 200, "1 129 w http://elsewhere.example/download", true, 289, false},
      {"user part", 200, "1 129 w http://127.0.0.1@elsewhere.example/", true, 289, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->Clear();
    opened.clear();
    // The maker's host is the version address's host without its port.
    std::string body = c.body;
    // Six is the length of "{host}"; every occurrence is replaced with the bare address.
    for (size_t at; (at = body.find("{host}")) != std::string::npos;) body.replace(at, 6, "127.0.0.1");
    // The 302 case carries a Location header, and its expected "could not reach" message shows the
    // redirect is not followed.
    const std::string reply = Http(c.status, body, c.status == 302 ? "Location: http://127.0.0.1:1/\r\n" : "");
    LoopbackServer s(reply);
    // Answers the prompt with yes, so a newer version opens its page unless the address guard
    // rejects it.
    ui->QueueResult(IDYES);
    EXPECT_EQ(RunUpdateCheck(s.Url(), true, hooks, kShort), c.result);
    EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(c.message)});
    if (c.pageOpened)
      EXPECT_EQ(opened, std::vector<std::wstring>{L"http://127.0.0.1/download"});
    else
      EXPECT_TRUE(opened.empty());
  }
}

// The server neither answers nor closes the connection until the test is over, so the check
// can only come back through its own time-out (without one it would wait for ever).
TEST_F(UpdateCheckTest, AServerThatNeverAnswersTimesOut) {
  // An empty reply with an hour's lifetime: the server never answers, and only the destructor's
  // stop_ ends it.
  LoopbackServer s("", 2, std::chrono::hours(1));
  EXPECT_FALSE(RunUpdateCheck(s.Url(), true, hooks, kShort));
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(286)});
  // Silent: nothing said.
  ui->Clear();
  LoopbackServer t("", 2, std::chrono::hours(1));
  EXPECT_FALSE(RunUpdateCheck(t.Url(), false, hooks, kShort));
  EXPECT_TRUE(ui->messages().empty());
}

TEST_F(UpdateCheckTest, NoServerAtAllIsReportedInteractivelyOnly) {
  int port;
  {
    // Zero connections and zero lifetime make the thread quit at once; after the scope closes the
    // socket, the port is one nothing is listening on.
    LoopbackServer gone("", 0, 0ms);
    port = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/v";
  EXPECT_FALSE(RunUpdateCheck(url, true, hooks, kShort));
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(286)});
}

TEST_F(UpdateCheckTest, SilentNoticeNoWithTheBoxTickedSwitchesTheCheckOff) {
  struct Case {
    bool yes, tick;
  };
  // The trace shows yes and tick as two digits, e.g. yes with no tick prints 10.
  for (const Case c : {Case{false, true}, Case{true, false}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.yes * 10 + c.tick);
    opened.clear();
    bCheckNewVersionAtStart = true;
    int notices = 0;
    hooks.notice = [&](bool& dontNotify) {
      ++notices;
      dontNotify = c.tick;
      return c.yes;
    };
    LoopbackServer s(Http(200, "1 200 w https://127.0.0.1/new"));
    EXPECT_TRUE(RunUpdateCheck(s.Url(), false, hooks, kShort));
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(ui->messages().empty());
    // Ticking the box switches the start-up check off whether the user said yes or no.
    EXPECT_EQ(bCheckNewVersionAtStart, !c.tick);
    EXPECT_EQ(opened.size(), c.yes ? 1u : 0u);
  }
  // Silent and current or unreadable: nothing at all.
  for (const char* body : {"1 128 w x", "2 300 w x"}) {
    LoopbackServer s(Http(200, body));
    hooks.notice = [](bool&) -> bool { ADD_FAILURE(); return false; };
    RunUpdateCheck(s.Url(), false, hooks, kShort);
  }
  EXPECT_TRUE(ui->messages().empty());
}

TEST_F(UpdateCheckTest, TheWorkerHandsTheResultToThePostHook) {
  LoopbackServer s(Http(200, "1 128 w x"));
  std::mutex m;
  std::condition_variable cv;
  std::function<void()> posted;
  std::thread::id workerThread;
  // Runs on the worker thread: it stores the closure and the thread id under the lock and wakes
  // the waiting test.
  hooks.post = [&](std::function<void()> f) {
    std::lock_guard lock(m);
    workerThread = std::this_thread::get_id();
    posted = std::move(f);
    cv.notify_all();
  };
  bool result = false, finished = false;
  hooks.done = [&](bool r) {
    result = r;
    finished = true;
  };
  StartUpdateCheck(s.Url(), true, hooks, kShort);
  // StartUpdateCheck returns before the result is handled; done runs only when the posted closure
  // is called.
  EXPECT_FALSE(finished);  // nothing handled on this thread yet
  std::unique_lock lock(m);
  // Waits up to three seconds for the worker to post; the predicate guards against spurious
  // wake-ups.
  ASSERT_TRUE(cv.wait_for(lock, 3s, [&] { return static_cast<bool>(posted); }));
  EXPECT_NE(workerThread, std::this_thread::get_id());
  posted();  // as the user-interface thread would
  EXPECT_TRUE(finished);
  EXPECT_TRUE(result);
  EXPECT_EQ(ui->texts(), std::vector<std::wstring>{LoadResString(282)});
}

TEST(UpdateAddress, OnlyTheMakersHostOverHttpOrHttps) {
  struct Case {
    const char* address;
    bool ok;
  };
  const Case cases[] = {{"http://www.kelvoria.example/dl", true},   {"HTTPS://WWW.Kelvoria.example:8443/x", true},
                        {"ftp://www.kelvoria.example/", false},     {"file:///home", false},
                        {"http://www.kelvoria.example.evil/", false}, {"http://evil/www.kelvoria.example", false},
                        {"http://u@www.kelvoria.example/", false},  {"http://www.kelvoria.example/a b", false},
                        {"www.kelvoria.example", false},            {"", false}};
  // Accepts only http or https, in any letter case, to exactly the given host with no user part,
  // no spaces and an explicit scheme.
  for (const Case& c : cases) EXPECT_EQ(IsMakerAddress(c.address, "www.kelvoria.example"), c.ok) << c.address;
  // The built-in update address must have a host to compare against.
  EXPECT_EQ(HostOf(DefaultUpdateUrl()).empty(), false);
}

}  // namespace
