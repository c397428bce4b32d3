/*
 * Checks the release check from the parsing of version texts up to the result the app keeps. The
 * first tests work on plain strings and a made-up environment; the fixture then runs real HTTPS
 * exchanges against one local Python server, which its tests share through static members. The
 * last part of the URL names the behaviour a test expects from that server. An exchange ends as
 * either a success or a failure with a chain of errors, and the closing tests follow such an
 * outcome through a one-shot channel into app.jobs. If the server can't be started, port_ stays 0
 * and the fixture's tests are skipped.
 */
#include "app/release_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>

#include "app/app_state.h"
#include "app/semver.h"
#include "app/version.h"
#include "logging/log_capture.h"
#include "fake_window.h"
#include "support/test_support.h"

// POSIX leaves the declaration of this variable to the program. It is passed to posix_spawn so
// that the server inherits the environment of the test process.
extern char** environ;

namespace vantric::app {
namespace {
namespace fs = std::filesystem;

TEST(SemanticVersion, ParsesTheGrammarAndNothingElse) {
    // The text must come back unchanged, so pre-release and build parts are kept and not just
    // accepted. "0A" is legal despite its leading zero because the ban covers purely numeric
    // identifiers, and build parts such as "001" are free of it.
    for (const char* good : {"0.3.0", "1.2.3-alpha.1", "1.2.3+build.5", "1.2.3-rc.1+exp.sha.5114f85",
                             "10.20.30", "1.0.0-0A.is.legal", "1.0.0+0.build.1-rc.10000aaa-kk-0.1"}) {
        const auto parsed = parse_semantic_version(good);
        ASSERT_TRUE(parsed) << good << ": " << parsed.error().chain();
        EXPECT_EQ(parsed->text(), good);
    }
    // The parser trims nothing: "1.2.3 " fails here, although newer_release accepts surrounding
    // white space in a response. The last entry has correct grammar, but its major number, about
    // 10^20, is beyond an unsigned 64-bit integer, whose limit is about 1.8 * 10^19.
    for (const char* bad : {"", "v0.4.0", "0.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-01", "1.2.3-", "1.2.3+",
                            "1.2.3-a..b", "1.2.3 ", "0.4.0\n0.5.0", "1.2.3.4", "1.2.3-a_b", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
    }
}

TEST(SemanticVersion, ReleasesComparedWithOurs) {
    struct Case {
        const char* body;
        // No value means a successful comparison that found nothing newer. An unreadable version
        // is a failed result instead, so the two can't be confused.
        std::optional<std::string> newer;
    };
    // White space around the body is dropped, including the ideographic space U+3000, which a
    // plain ASCII trim would miss. A pre-release ranks below its release, so 0.3.0-rc.1 is not
    // newer than 0.3.0. Build parts do count in this comparison, and 0.3.0+build.5 is therefore
    // reported as newer.
    const Case cases[] = {
        {"0.3.0", std::nullopt},
        {"0.3.1", "0.3.1"},
        {"0.4.0\n", "0.4.0"},
        {" \t0.4.0\u3000\r\n", "0.4.0"},
        {"0.4.0-beta.1", "0.4.0-beta.1"},
        {"0.3.0-rc.1", std::nullopt},
        {"0.3.0+build.5", "0.3.0+build.5"},
        {"0.2.9", std::nullopt},
        {"1.0.0-alpha+001", "1.0.0-alpha+001"},
    };
    for (const auto& c : cases) {
        const auto result = newer_release(c.body, "0.3.0");
        ASSERT_TRUE(result) << c.body << ": " << result.error().chain();
        EXPECT_EQ(*result, c.newer) << c.body;
    }
    // A line break between two versions is not at the edge, so trimming leaves it and parsing
    // fails. The parser's own error must stay below the general message as its single cause.
    for (const char* bad : {"v0.4.0", "0.4", "00.4.0", "", "0.4.0\n0.5.0"}) {
        const auto result = newer_release(bad, "0.3.0");
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().message(), "the website returned an invalid release version");
        EXPECT_EQ(result.error().causes().size(), 1u);
    }
    // The response is valid here, so the failure can only come from our own version, and it has a
    // message of its own.
    const auto ours = newer_release("0.4.0", "zero");
    ASSERT_FALSE(ours);
    EXPECT_EQ(ours.error().message(), "the current Vantric version is not valid semantic versioning");

    // Precedence among pre-releases: 1.0.0-alpha < alpha.1 < alpha.beta < beta < beta.2 < beta.11 < rc.1 < 1.0.0.
    const char* order[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.0+1", "1.0.0+2"};
    // Only neighbours are compared: ten entries make nine pairs, and i + 1 in the condition keeps
    // the second index inside the array. The pair beta.2 and beta.11 would come out reversed if
    // numbers were compared as text. The last two pairs pin down that build parts break ties.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_TRUE(compare_versions(*parse_semantic_version(order[i]), *parse_semantic_version(order[i + 1])) < 0)
            << order[i] << " < " << order[i + 1];
    }
}

TEST(ReleaseCheck, ProxiesFromTheEnvironmentInOrder) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> proxy;
        std::optional<std::string> no_proxy;
    };
    // The rows fix which variable wins: ALL_PROXY over https_proxy, HTTPS_PROXY over http_proxy,
    // and NO_PROXY over no_proxy. A blank value counts as unset, so in the fourth row the search
    // passes all_proxy and ends at HTTP_PROXY. A proxy without a scheme is returned as written.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{{"http_proxy", "http://h:1"}, {"HTTPS_PROXY", "http://s:2"}}, "http://s:2", std::nullopt},
        {{{"ALL_PROXY", "socks5://a:3"}, {"https_proxy", "http://s:2"}}, "socks5://a:3", std::nullopt},
        {{{"ALL_PROXY", ""}, {"all_proxy", "  "}, {"HTTP_PROXY", "proxy.local:8080"}}, "proxy.local:8080", std::nullopt},
        {{{"NO_PROXY", "127.0.0.1,localhost"}, {"no_proxy", "other"}}, std::nullopt, "127.0.0.1,localhost"},
        {{{"no_proxy", ".example"}}, std::nullopt, ".example"},
    };
    for (const auto& c : cases) {
        // Answers from the row's map, so the test neither reads nor changes the variables of the
        // process. The lambda refers to c and must not outlive this pass of the loop.
        const EnvironmentLookup lookup = [&](const char* name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(proxy_from_environment(lookup), c.proxy);
        EXPECT_EQ(no_proxy_from_environment(lookup), c.no_proxy);
    }
    // Only the address and time-out of the default endpoint are inspected; no request is sent to
    // it.
    const auto endpoint = default_release_endpoint();
    EXPECT_EQ(endpoint.timeout, std::chrono::milliseconds(5000));
    EXPECT_TRUE(latest_release_url(endpoint).starts_with("https://"));
    EXPECT_TRUE(latest_release_url(endpoint).ends_with("/releases/latest.txt"));
    EXPECT_TRUE(downloads_url(endpoint).ends_with("/downloads/"));
}

// A throwaway CA, a certificate for 127.0.0.1 signed by it, and the Python server using it.
class LoopbackReleaseServer : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Each early return leaves port_ at 0, which
    // SetUp turns into a skip, so a machine without the tools does not fail the tests.
    static void SetUpTestSuite() {
        using vantric::testing::have_program;
        if (!have_program("openssl") || !have_program(vantric::testing::kDebianPython)) return;
        // Owned by the fixture and deleted in TearDownTestSuite. It holds the keys and
        // certificates that the server and the endpoints use, so it has to last as long as the
        // suite.
        dir_ = new vantric::testing::TempDir();
        const std::string d = dir_->path().string();
        vantric::testing::write_file(dir_->path() / "server.ext",
                                     "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                     "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
        // The -nodes option leaves the private keys unencrypted; otherwise openssl would ask for a
        // passphrase and wait.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // The order matters: the authority comes first, then the server's key and request, then
        // the signature that needs both. The && links stop at the first failure and pass its
        // status on.
        const std::string commands =
            "cd '" + d + "' && openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 1 -subj /CN=Test-Root" +
            " && openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1" +
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1" +
            " -extfile server.ext -out server.pem";
        // The parentheses make the redirection cover the whole chain of commands, not just the
        // last one.
        const auto made = vantric::testing::run_command("(" + commands + ") >/dev/null 2>&1");
        if (made.status != 0) return;
        start_server();
    }

    static void TearDownTestSuite() {
        // The guard matters because kill with a pid of -1 would signal every process this user may
        // signal. The server is stopped and reaped before its folder is deleted, and waitpid keeps
        // it from staying behind as a zombie.
        if (server_pid_ > 0) {
            ::close(server_stdin_);
            ::kill(server_pid_, SIGTERM);
            ::waitpid(server_pid_, nullptr, 0);
            server_pid_ = -1;
        }
        delete dir_;
        dir_ = nullptr;
    }

    // Starts the Python script with two pipes: out brings its standard output here, and in feeds
    // its standard input. The script announces its port as a line of text, and only a positive
    // number in port_ lets the tests run.
    static void start_server() {
        int out[2], in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's ends become its standard output and input, and the parent's ends are closed
        // in the child. If the child kept in[1], it would hold its own input open and never see it
        // end when the parent closes its side.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        const std::string script = (vantric::testing::source_dir() / "tests" / "app" / "release_server.py").string();
        const std::string cert = (dir_->path() / "server.pem").string();
        const std::string key = (dir_->path() / "server.key").string();
        // The list must end with a null pointer. posix_spawn takes argv[0] as a path and does not
        // search PATH for it.
        const char* argv[] = {vantric::testing::kDebianPython, script.c_str(), cert.c_str(), key.c_str(), nullptr};
        pid_t pid = -1;
        // posix_spawn returns the error number itself, with 0 for success. The cast is needed
        // because its signature takes pointers to non-const char.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        if (spawned != 0) return;
        server_pid_ = pid;
        // This end stays open until TearDownTestSuite, so the server's input does not end while
        // tests are running.
        server_stdin_ = in[1];
        pollfd ready{out[0], POLLIN, 0};
        std::string line;
        // The line may arrive in pieces, so reading goes on until a line break. The ten seconds
        // apply to each wait, not to the sum. The parent has already closed its copy of out[1], so
        // a server that dies early ends the loop with a read of 0 bytes.
        while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) > 0) {
            char buffer[64];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        // "43127\n" becomes 43127, since atoi stops at the line break. Text without a leading
        // number gives 0, the value that makes SetUp skip.
        port_ = std::atoi(line.c_str());
    }

    void SetUp() override {
        if (port_ <= 0) GTEST_SKIP() << "openssl or python3 is missing, or the loopback server did not start";
        // Loopback is always reached directly, whatever proxy the machine has.
        saved_no_proxy_ = std::getenv("NO_PROXY") ? std::optional<std::string>(std::getenv("NO_PROXY")) : std::nullopt;
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    }
    void TearDown() override {
        if (saved_no_proxy_) ::setenv("NO_PROXY", saved_no_proxy_->c_str(), 1);
        else ::unsetenv("NO_PROXY");
    }

    static ReleaseEndpoint endpoint(const std::string& test_case, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return ReleaseEndpoint{"https://127.0.0.1:" + std::to_string(port_) + "/" + test_case,
                               dir_->path() / "ca.pem", timeout};
    }

    // Static because one server serves the whole suite, while a new fixture object is made for
    // each test. The starting values mean that no server is running.
    static inline vantric::testing::TempDir* dir_ = nullptr;
    static inline pid_t server_pid_ = -1;
    static inline int server_stdin_ = -1;
    static inline int port_ = 0;
    // Keeps apart a variable that was unset from one that was set, because TearDown removes it in
    // the first case and writes the old text back in the second.
    std::optional<std::string> saved_no_proxy_;
};

TEST_F(LoopbackReleaseServer, OutcomesOfTheExchange) {
    struct Case {
        const char* name;
        std::optional<std::string> newer;  // for successes
        const char* failure;               // outermost message of a failure, or null
        const char* cause = "";            // a piece of the chain below it
    };
    // The outer message tells in which phase an exchange ended. Refused redirects and error
    // statuses end it while requesting; an oversized, damaged or non-text body ends it while
    // reading. A redirect is followed to https but not to http. The limit of 65536 bytes, 64 KiB,
    // is reported for the compressed body as well as the plain one.
    const Case cases[] = {
        {"newer", "0.4.0", nullptr},
        {"same", std::nullopt, nullptr},
        {"gzip", "0.3.1", nullptr},
        {"redirect-https", "0.4.0", nullptr},
        {"invalid", std::nullopt, "the website returned an invalid release version"},
        {"binary", std::nullopt, "reading the latest release response"},
        {"redirect-http", std::nullopt, "requesting the latest release"},
        {"huge", std::nullopt, "reading the latest release response", "larger than 65536 bytes"},
        {"gzip-huge", std::nullopt, "reading the latest release response", "larger than 65536 bytes"},
        {"gzip-broken", std::nullopt, "reading the latest release response"},
        {"redirect-loop", std::nullopt, "requesting the latest release"},
        {"missing", std::nullopt, "requesting the latest release"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = check_for_release(endpoint(c.name));
        // The std::get in the assertion's message is evaluated only if the outcome is not a
        // success. It then holds the failure, so the access can't throw and the log shows the real
        // reason.
        if (!c.failure) {
            const auto* success = std::get_if<ReleaseCheckOutcome::Success>(&outcome.value);
            ASSERT_NE(success, nullptr) << std::get<ReleaseCheckOutcome::Failure>(outcome.value).error.chain();
            EXPECT_EQ(success->newer_version, c.newer);
        } else {
            const auto* failure = std::get_if<ReleaseCheckOutcome::Failure>(&outcome.value);
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->error.message(), c.failure) << failure->error.chain();
            EXPECT_FALSE(failure->error.causes().empty());
            EXPECT_NE(failure->error.chain().find(c.cause), std::string::npos) << failure->error.chain();
        }
    }
}

TEST_F(LoopbackReleaseServer, AStalledServerTimesOut) {
    struct Case {
        const char* name;
        const char* failure;
    };
    // A server silent before its answer fails the request; one that stops inside the body fails the read.
    for (const Case& c : {Case{"stall", "requesting the latest release"},
                          Case{"stall-body", "reading the latest release response"}}) {
        SCOPED_TRACE(c.name);
        const auto begin = std::chrono::steady_clock::now();
        // The time-out of 500 ms against a bound of two seconds leaves room for a slow machine,
        // yet would expose a check that ignored the argument and used five seconds.
        const auto outcome = check_for_release(endpoint(c.name, std::chrono::milliseconds(500)));
        const auto took = std::chrono::steady_clock::now() - begin;
        const auto* failure = std::get_if<ReleaseCheckOutcome::Failure>(&outcome.value);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->error.message(), c.failure) << failure->error.chain();
        EXPECT_FALSE(failure->error.causes().empty());
        EXPECT_LT(took, std::chrono::seconds(2));
    }
}

TEST_F(LoopbackReleaseServer, TheEndOfTheProgramCancelsAStalledCheckAtOnce) {
    struct Case {
        const char* name;
        const char* failure;
    };
    // However long the time-out, a raised cancel flag ends the exchange within moments, before or inside
    // the answer; one raised before the start never waits at all.
    for (const bool before_start : {false, true}) {
        for (const Case& c : {Case{"stall", "requesting the latest release"},
                              Case{"stall-body", "reading the latest release response"}}) {
            // A check cancelled beforehand never gets as far as a body, so it ends while
            // requesting, and the reading message expected for this case could not appear.
            if (before_start && std::string_view(c.name) == "stall-body") continue;
            SCOPED_TRACE(std::string(c.name) + (before_start ? ", cancelled before the start" : ""));
            // Declared before the future, and so destroyed after it. The destructor of a future
            // from std::async waits for its task, which keeps the flag alive for the worker even
            // when an assertion leaves the test early.
            std::atomic<bool> cancel{before_start};
            const auto begin = std::chrono::steady_clock::now();
            auto outcome = std::async(std::launch::async,
                                      [&] { return check_for_release(endpoint(c.name, std::chrono::seconds(30)), kVersion, &cancel); });
            if (!before_start) {
                // Well inside the exchange, long before its time-out.
                ASSERT_EQ(outcome.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
                cancel = true;
            }
            // The time-out is 30 seconds, so an end within two can't be its doing and must come
            // from the flag.
            ASSERT_EQ(outcome.wait_for(std::chrono::seconds(2)), std::future_status::ready);
            const ReleaseCheckOutcome ended = outcome.get();
            EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
            const auto* failure = std::get_if<ReleaseCheckOutcome::Failure>(&ended.value);
            ASSERT_NE(failure, nullptr);
            // The whole chain is compared, which shows that the cancellation is the direct and
            // only cause below the phase, as in "requesting the latest release: Cancelled".
            EXPECT_EQ(failure->error.chain(), std::string(c.failure) + ": Cancelled");
        }
    }
}

TEST_F(LoopbackReleaseServer, AnUntrustedCertificateFails) {
    // The throwaway authority is unknown both to the public roots built into the program and to a file that
    // holds no certificate at all.
    for (const std::optional<std::filesystem::path>& roots :
         {std::optional<std::filesystem::path>(), std::optional<std::filesystem::path>(dir_->path() / "server.ext")}) {
        SCOPED_TRACE(roots ? "an empty root file" : "the built-in roots");
        // This case succeeds in OutcomesOfTheExchange with the right root file. Only ca_file is
        // changed here, so the failure comes from the certificate check.
        auto untrusted = endpoint("newer");
        untrusted.ca_file = roots;
        const auto outcome = check_for_release(untrusted);
        const auto* failure = std::get_if<ReleaseCheckOutcome::Failure>(&outcome.value);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->error.message(), "requesting the latest release");
        EXPECT_NE(failure->error.chain().find("certificate"), std::string::npos) << failure->error.chain();
    }
}

// Lets the test sleep until the worker asks for a redraw, so that it need not poll in a loop or
// guess how long the exchange takes.
class RedrawSignal : public test::FakeWindow {
public:
    bool wait(std::chrono::seconds timeout) { return wait_for_redraw(timeout); }
};

TEST_F(LoopbackReleaseServer, TheCheckRunsOnAWorkerAndIsPolledOnce) {
    App app;
    auto window = std::make_shared<RedrawSignal>();
    // The window has to be in place before the check starts, because its redraw request is how the
    // test learns that the outcome is ready.
    app.view.window = window;
    poll_release_check(app);  // nothing pending: nothing happens
    start_release_check(app, endpoint("newer"));
    ASSERT_TRUE(app.jobs.release_check);
    // The server reports nothing newer for "same". The 0.4.0 found below therefore shows that the
    // first check went on and this call did not replace it.
    start_release_check(app, endpoint("same"));  // one check at a time
    ASSERT_TRUE(window->wait(std::chrono::seconds(10)));
    // Takes the outcome and clears the pending check. The second poll below finds nothing pending
    // and must leave the stored version as it is.
    poll_release_check(app);
    EXPECT_FALSE(app.jobs.release_check);
    EXPECT_EQ(app.jobs.latest_release, "0.4.0");
    poll_release_check(app);
    EXPECT_EQ(app.jobs.latest_release, "0.4.0");
}

TEST(PollReleaseCheck, FailuresAndEndedTasksAreWarningsOnly) {
    vantric::testing::LogCapture capture;
    App app;
    // A version from an earlier check is set up first, so that a failure that wiped it would be
    // noticed.
    app.jobs.latest_release = "0.9.0";
    {
        // The test plays the worker itself by holding the sending end, so neither a thread nor the
        // server is involved.
        auto [sender, receiver] = make_one_shot_channel<ReleaseCheckOutcome>();
        app.jobs.release_check.emplace(std::move(receiver));
        poll_release_check(app);  // nothing sent yet: stays pending
        EXPECT_TRUE(app.jobs.release_check);
        // The sender is destroyed at the end of this block, before the next poll. A message
        // already sent must survive that and be reported as itself, not as a task that ended
        // unexpectedly.
        sender.send({ReleaseCheckOutcome::Failure{Error("connection refused").context("requesting the latest release")}});
    }
    poll_release_check(app);
    EXPECT_FALSE(app.jobs.release_check);
    EXPECT_EQ(app.jobs.latest_release, "0.9.0");
    {
        auto [sender, receiver] = make_one_shot_channel<ReleaseCheckOutcome>();
        app.jobs.release_check.emplace(std::move(receiver));
    }  // the sender went away without a message
    poll_release_check(app);
    EXPECT_FALSE(app.jobs.release_check);
    const auto lines = capture.lines_containing("Vantric::app::release_check");
    // Two lines for three polls: the one that found the check still pending logs nothing. The
    // lines come in the order of the polls, so the first belongs to the failure and the second to
    // the lost sender.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Could not check for a newer Vantric release: requesting the latest release: connection refused"),
              std::string::npos);
    EXPECT_NE(lines[1].find("Could not check for a newer Vantric release: the background task ended unexpectedly"),
              std::string::npos);
    EXPECT_NE(lines[1].find("\"level\":\"WARN\""), std::string::npos);
    // Warnings of the log only, not console messages.
    EXPECT_TRUE(capture.lines_containing("vantric::activity").empty());
}

}  // namespace
}  // namespace vantric::app
