/*
 * Asks the release endpoint for the latest version over HTTPS on an io-worker thread and hands the
 * outcome to the interface thread. start_release_check keeps the receiving end of a one-shot
 * channel in the App and submits a job; the job fetches the body, compares it with the program's
 * own version and sends a success or a failure. poll_release_check takes that message, stores the
 * result or logs the failure, and drops the receiver, which allows another start. The job works on
 * its own endpoint, window share and cancel flag and leaves the App to the other two.
 */
#include "app/release_check.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app/app_state.h"
#include "app/jobs/job_runner.h"
#include "app/main_window.h"
#include "app/semver.h"
#include "app/version.h"
#include "common/utf8_text.h"
#include "logging/log.h"

#ifndef VANTRIC_RELEASE_HOST
#define VANTRIC_RELEASE_HOST "https://vantric.example"
#endif

namespace vantric::app {

extern const std::string_view release_root_certificates;

namespace {

// The state of one exchange, reached by the callbacks through their user pointer. It lives on the
// stack of fetch_latest_release and the callbacks run inside curl_easy_perform on the same thread,
// so only the cancel flag, set from elsewhere, has to be atomic.
struct Transfer {
    std::string body;
    // Tells our own abort in on_body apart from other write errors, which the client reports with
    // the same code.
    bool over_limit = false;
    bool response_started = false;  // the final response's headers arrived
    CURL* curl = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

// Called by the client at least once a second while the exchange runs, also while it waits for the
// network: a non-zero answer aborts it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Tested before appending, so the body never exceeds 65536 bytes: with 65000 held, a chunk of
    // 536 is taken and one of 537 is refused. The bytes counted are already unpacked from gzip.
    if (transfer->body.size() + bytes > release_body_limit) {
        transfer->over_limit = true;
        return 0;  // aborts the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // A blank line ends a header block, and each redirect answer has a block of its own. The
    // status check keeps those out: for a 302 followed by a 200, the flag is set at the second
    // blank line.
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) transfer->response_started = true;
    }
    return bytes;
}

// Blank or unparsable values count as unusable. A bare "host:8080" passes because the scheme is
// guessed, and a scheme the client does not support passes too: only the form is judged here.
bool usable_proxy(const std::string& value) {
    if (trim_unicode_whitespace(to_valid_utf8(value)).empty()) return false;
    CURLU* url = curl_url();
    if (!url) return false;
    const bool ok = curl_url_set(url, CURLUPART_URL, value.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    curl_url_cleanup(url);
    return ok;
}

void ensure_curl_initialised() {
    static std::once_flag once;
    // Global set-up has to be complete before the first handle is made; concurrent first callers
    // wait here until it is.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<std::string> fetch_latest_release(const ReleaseEndpoint& endpoint, const std::atomic<bool>* cancel) {
    ensure_curl_initialised();
    CURL* curl = curl_easy_init();
    if (!curl) return Error("could not create an HTTPS client").context("requesting the latest release");
    Transfer transfer;
    transfer.curl = curl;
    transfer.cancel = cancel;
    // Starts zeroed, so an empty first character later means that the client left no message. It
    // has to outlive the handle that writes to it.
    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string url = latest_release_url(endpoint);
    const std::string user_agent(release_user_agent);
    const auto env = [](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name)) return std::string(value);
        return std::nullopt;
    };
    const std::string proxy = proxy_from_environment(env).value_or("");
    const auto no_proxy = no_proxy_from_environment(env);

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    // Keeps the client from using signals for its timeouts, which would be unsound on a worker
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(endpoint.timeout.count()));
    // The connection phase never gets more than the whole exchange: a timeout of 2000 ms with a
    // connect timeout of 3000 ms gives 2000 for both.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(endpoint.connect_timeout, endpoint.timeout).count()));
    // Progress calls are off by default; without this, on_progress would not run and the cancel
    // flag would have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Only HTTPS, also for every redirect: a redirect to plain HTTP is refused.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Turns a status of 400 or above into a failed transfer; otherwise the text of an error page
    // would be parsed as a version.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (endpoint.ca_file) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, endpoint.ca_file->c_str());
    } else {
        // The public roots built into the program, never the machine's own store.
        curl_blob roots{const_cast<char*>(release_root_certificates.data()), release_root_certificates.size(),
                        CURL_BLOB_NOCOPY};
        // The client copies the small blob record but not the certificate text, which must stay in
        // place until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots);
    }
    // Clears the client's default certificate directory, which could otherwise add roots to those
    // chosen above.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    // An explicit proxy (or "" for none), so that the environment's order decides, not the client's.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    if (no_proxy) curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy->c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    // Freed once, ahead of all the returns below; they read only the code, the transfer record and
    // the error buffer.
    curl_easy_cleanup(curl);
    if (code == CURLE_OK) {
        if (!is_valid_utf8(transfer.body))
            return Error("stream did not contain valid UTF-8").context("reading the latest release response");
        return std::move(transfer.body);
    }
    if (transfer.over_limit)
        return Error(fmt::format("the response body is larger than {} bytes", release_body_limit))
            .context("reading the latest release response");
    const bool cancelled = code == CURLE_ABORTED_BY_CALLBACK;
    // Cancellation is tested first because the client may have put its own wording for an aborted
    // callback into the buffer.
    const std::string cause = cancelled         ? std::string("Cancelled")
                              : error_buffer[0] ? std::string(error_buffer)
                                                : std::string(curl_easy_strerror(code));
    // A timeout before the 2xx headers is reported as requesting, one after them as reading. A
    // gzip error concerns the body, so it counts as reading in any case.
    const bool while_reading = transfer.response_started || code == CURLE_BAD_CONTENT_ENCODING;
    return Error(cause).context(while_reading ? "reading the latest release response" : "requesting the latest release");
}

}  // namespace

ReleaseEndpoint default_release_endpoint() { return ReleaseEndpoint{VANTRIC_RELEASE_HOST, std::nullopt, std::chrono::milliseconds(5000)}; }

// The path brings its own slash, so base_url must not end in one.
std::string latest_release_url(const ReleaseEndpoint& endpoint) { return endpoint.base_url + "/releases/latest.txt"; }
std::string downloads_url(const ReleaseEndpoint& endpoint) { return endpoint.base_url + "/downloads/"; }

std::optional<std::string> proxy_from_environment(const EnvironmentLookup& lookup) {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        // An unusable value does not end the search: with ALL_PROXY empty and https_proxy set to
        // "host:8080", the latter is returned, unchanged.
        if (auto value = lookup(name); value && usable_proxy(*value)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> no_proxy_from_environment(const EnvironmentLookup& lookup) {
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        if (auto value = lookup(name); value && !value->empty()) return value;
    }
    return std::nullopt;
}

// Our own version is parsed first, so an error there is reported whatever the body holds. Against
// "0.3.0", a body of "0.4.0\n" yields "0.4.0", while "0.3.0" or "0.2.9" yields a success holding
// an empty optional.
Result<std::optional<std::string>> newer_release(std::string_view body, std::string_view current_version) {
    auto current = parse_semantic_version(current_version);
    if (!current) return std::move(current.error()).context("the current Vantric version is not valid semantic versioning");
    auto release = parse_semantic_version(trim_unicode_whitespace(body));
    if (!release) return std::move(release.error()).context("the website returned an invalid release version");
    if (compare_versions(*release, *current) > 0) return std::optional<std::string>(release->text());
    return std::optional<std::string>();
}

ReleaseCheckOutcome check_for_release(const ReleaseEndpoint& endpoint, std::string_view current_version,
                                      const std::atomic<bool>* cancel) {
    auto body = fetch_latest_release(endpoint, cancel);
    if (!body) return {ReleaseCheckOutcome::Failure{std::move(body.error())}};
    auto newer = newer_release(*body, current_version);
    if (!newer) return {ReleaseCheckOutcome::Failure{std::move(newer.error())}};
    return {ReleaseCheckOutcome::Success{std::move(*newer)}};
}

void start_release_check(App& app, ReleaseEndpoint endpoint) {
    if (app.jobs.release_check) return;
    auto [sender, receiver] = make_one_shot_channel<ReleaseCheckOutcome>();
    auto sending = std::make_shared<OneShotSender<ReleaseCheckOutcome>>(std::move(sender));
    std::shared_ptr<MainWindow> window = app.view.window;
    // Only the end of the program sets it: the request then stops at once instead of holding the exit up.
    jobs::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    // The job holds its own shares of the window and the flag, so both stay alive while it runs,
    // even though the local flag pointer is moved away on submission.
    jobs::Job job = [sending, window, cancel, endpoint = std::move(endpoint)]() mutable {
        if (cancel->load()) return;  // cancelled before it ran: the channel closes unsent
        sending->send(check_for_release(endpoint, kVersion, cancel.get()));
        // Comes after the send, so that the frame it brings about finds the message waiting.
        if (window) window->request_redraw();
        window.reset();
    };
    // A refused job is dropped unrun: its sending end closes and the poll reports the ended task.
    (void)jobs::submit_to_io_workers(std::move(job), std::move(cancel));
    // Stored even when the job was refused, so that the poll can report it. A job that finishes
    // earlier loses nothing, as its message waits in the channel.
    app.jobs.release_check.emplace(std::move(receiver));
}

void poll_release_check(App& app) {
    if (!app.jobs.release_check) return;
    std::optional<ReleaseCheckOutcome> outcome;
    switch (app.jobs.release_check->try_receive(outcome)) {
        case ReceiveStatus::Empty:
            return;
        case ReceiveStatus::Received:
            if (auto* success = std::get_if<ReleaseCheckOutcome::Success>(&outcome->value)) {
                // A success without a newer version stores an empty optional, replacing any
                // earlier value.
                app.jobs.latest_release = std::move(success->newer_version);
            } else {
                const auto& failure = std::get<ReleaseCheckOutcome::Failure>(outcome->value);
                logging::warn(release_check_log_target, "Could not check for a newer Vantric release: {}",
                              failure.error.chain());
            }
            break;
        case ReceiveStatus::Disconnected:
            logging::warn(release_check_log_target,
                          "Could not check for a newer Vantric release: the background task ended unexpectedly");
            break;
    }
    // Reached after a message or a closed channel, but not while the channel is still empty; until
    // then start_release_check does nothing.
    app.jobs.release_check.reset();
}

}  // namespace vantric::app
