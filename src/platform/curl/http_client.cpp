// The HTTP client over libcurl: one worker thread runs every transfer with the multi
// interface, handing the head and the body's pieces to the waiting callers through each
// transfer's state. A thread per transfer would cost a thread (and its memory arena) for every
// download at once. Cookies live in one share handle for all transfers and are written to the
// jar file after every transfer that set one.
#include "platform/http_client.hpp"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace quorvel::platform {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// "*" stands for any run of characters, nothing else is special.
bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string default_port(std::string_view scheme) {
    if (scheme == "http") return "80";
    if (scheme == "https") return "443";
    return "";
}

struct CurlUrl {
    CURLU* handle = curl_url();
    ~CurlUrl() { curl_url_cleanup(handle); }
    CurlUrl() = default;
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
        char* value = nullptr;
        if (curl_url_get(handle, which, &value, flags) != CURLUE_OK) return std::nullopt;
        std::string out(value);
        curl_free(value);
        return out;
    }
};

struct ParsedUrl {
    std::string scheme, host, port, path, normalised;
};

Result<ParsedUrl> parse_url(std::string_view url) {
    CurlUrl parsed;
    const std::string text(url);
    if (curl_url_set(parsed.handle, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return fail(text + " is not a valid address");
    }
    if (parsed.part(CURLUPART_USER) || parsed.part(CURLUPART_PASSWORD)) {
        return fail("addresses with a user name or password are not allowed");
    }
    ParsedUrl out;
    out.scheme = lower(parsed.part(CURLUPART_SCHEME).value_or(""));
    out.host = lower(parsed.part(CURLUPART_HOST).value_or(""));
    out.port = parsed.part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    out.path = parsed.part(CURLUPART_PATH).value_or("/");
    out.normalised = parsed.part(CURLUPART_URL).value_or(text);
    if (out.host.empty()) return fail(text + " is not a valid address");
    return out;
}

}  // namespace

Result<HttpScope> HttpScope::parse(const std::vector<std::string>& patterns) {
    HttpScope scope;
    for (const std::string& text : patterns) {
        const auto scheme_end = text.find("://");
        if (scheme_end == std::string::npos || scheme_end == 0) return fail("bad URL pattern: " + text);
        Pattern pattern;
        pattern.scheme = lower(text.substr(0, scheme_end));
        std::string rest = text.substr(scheme_end + 3);
        const auto path_start = rest.find('/');
        std::string authority = rest.substr(0, path_start);
        pattern.path = path_start == std::string::npos ? "/" : rest.substr(path_start);
        // A port follows the last ":" unless it sits inside an IPv6 literal.
        const auto colon = authority.rfind(':');
        if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
            pattern.port = authority.substr(colon + 1);
            authority.resize(colon);
        } else {
            pattern.port = default_port(pattern.scheme);
        }
        pattern.host = lower(authority);
        if (pattern.host.empty() || pattern.port.empty()) return fail("bad URL pattern: " + text);
        scope.patterns_.push_back(std::move(pattern));
    }
    return scope;
}

Status HttpScope::admits(std::string_view url) const {
    auto parsed = parse_url(url);
    if (!parsed) return fail(parsed.error());
    for (const Pattern& pattern : patterns_) {
        if (parsed->scheme == pattern.scheme && glob_match(pattern.host, parsed->host) &&
            glob_match(pattern.port, parsed->port) && glob_match(pattern.path, parsed->path)) {
            return ok();
        }
    }
    return fail(std::string(url) + " is outside the addresses this application may reach");
}

// ---------------------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// What a transfer's callbacks reach. Written by the worker (the callbacks run there) and read
// by the waiting callers, under `mutex`.
struct Transfer {
    std::mutex mutex;
    std::condition_variable changed;
    HttpRequest request;
    std::string url;  // as the parser normalised it
    bool started = false;
    bool head_ready = false;
    bool finished = false;
    bool paused = false;  // the reader has enough waiting; the worker resumes it when asked
    std::atomic<bool> cancelled{false};
    std::optional<std::string> failure;
    HttpResponseHead head;
    HttpHeaders incoming;  // headers of the response being received
    std::string incoming_reason;
    bool saw_cookie = false;
    Bytes buffer;
    std::size_t max_buffered = 0;

    // The worker's own: the easy handle and what it points into.
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    char errors[CURL_ERROR_SIZE] = {0};
    Clock::time_point last_heard;  // the last sign of life from the server (or our upload)
    curl_off_t uploaded = 0;

    ~Transfer() { curl_slist_free_all(header_list); }
};

}  // namespace

// One worker thread runs every transfer through curl's multi interface. Callers hand it work
// through `queue` and wake it; the worker alone touches the multi and the easy handles.
struct HttpClient::Engine {
    HttpClientOptions options;
    CURLSH* share = nullptr;
    CURLM* multi = nullptr;
    std::mutex jar_mutex;

    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers;
    std::uint64_t next_id = 1;
    std::vector<std::function<void()>> queue;  // run on the worker, in order
    bool stopping = false;

    std::map<CURL*, std::shared_ptr<Transfer>> active;  // worker only
    std::thread worker;

    explicit Engine(HttpClientOptions opts) : options(std::move(opts)) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        multi = curl_multi_init();
        load_cookies();
        worker = std::thread([this] { run(); });
    }

    ~Engine() {
        {
            std::lock_guard guard(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        worker.join();
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
        curl_global_cleanup();
    }

    // Runs `work` on the worker, soon.
    void post(std::function<void()> work) {
        {
            std::lock_guard guard(mutex);
            queue.push_back(std::move(work));
        }
        curl_multi_wakeup(multi);
    }

    void load_cookies() {
        if (options.cookie_jar.empty()) return;
        CURL* easy = curl_easy_init();
        if (!easy) return;
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, options.cookie_jar.c_str());
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "RELOAD");
        curl_easy_cleanup(easy);
    }

    void save_cookies() {
        if (options.cookie_jar.empty()) return;
        std::lock_guard guard(jar_mutex);
        std::error_code ignored;
        std::filesystem::create_directories(options.cookie_jar.parent_path(), ignored);
        CURL* easy = curl_easy_init();
        if (!easy) return;
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_COOKIEJAR, options.cookie_jar.c_str());
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "FLUSH");
        curl_easy_cleanup(easy);
        // Cookies are sign-in material: readable by the user only.
        ::chmod(options.cookie_jar.c_str(), S_IRUSR | S_IWUSR);
    }

    std::shared_ptr<Transfer> find(std::uint64_t id) {
        std::lock_guard guard(mutex);
        auto found = transfers.find(id);
        return found == transfers.end() ? nullptr : found->second;
    }

    void forget(std::uint64_t id) {
        std::lock_guard guard(mutex);
        transfers.erase(id);
    }

    void run();
    void start(const std::shared_ptr<Transfer>& transfer);
    void end(Transfer& t, std::optional<std::string> failure);
    void check_deadlines();
};

namespace {

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    t.last_heard = Clock::now();
    std::lock_guard guard(t.mutex);
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a 100 Continue, say): only the last one counts.
        t.incoming.clear();
        const auto code_start = line.find(' ');
        const auto reason_start = code_start == std::string_view::npos ? code_start : line.find(' ', code_start + 1);
        t.incoming_reason = reason_start == std::string_view::npos ? "" : trim(line.substr(reason_start + 1));
    } else if (trim(line).empty()) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && !t.head_ready) {
            t.head.status = static_cast<int>(status);
            t.head.status_text = t.incoming_reason;
            t.head.headers = t.incoming;
            t.head.url = t.url;
            t.head_ready = true;
            t.changed.notify_all();
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string name = trim(line.substr(0, colon));
        if (lower(name) == "set-cookie") t.saw_cookie = true;
        t.incoming.emplace_back(std::move(name), trim(line.substr(colon + 1)));
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    std::lock_guard guard(t.mutex);
    if (t.cancelled) return 0;
    // Hold the transfer back while the reader has enough waiting; curl keeps these bytes and
    // hands them over again once the reader has made room.
    if (t.buffer.size() >= t.max_buffered) {
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t.last_heard = Clock::now();
    t.buffer.insert(t.buffer.end(), data, data + size * count);
    t.changed.notify_all();
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    Transfer& t = *static_cast<Transfer*>(user);
    if (uploaded != t.uploaded) {  // a request body on its way is a sign of life too
        t.uploaded = uploaded;
        t.last_heard = Clock::now();
    }
    return t.cancelled ? 1 : 0;
}

void configure(Transfer& t, const HttpClientOptions& options, CURLSH* share) {
    CURL* easy = t.easy;
    const HttpRequest& request = t.request;
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errors);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);

    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || request.body) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // Like a browser, a POST, PUT or PATCH without a body still says its length is 0.
    const bool sends_body =
        request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    static const char empty[] = "";
    if (sends_body) {
        const auto size = request.body ? request.body->size() : 0;
        const char* bytes = request.body && size ? reinterpret_cast<const char*>(request.body->data()) : empty;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes);
    }

    bool has_content_type = false;
    auto add = [&](const std::string& line) { t.header_list = curl_slist_append(t.header_list, line.c_str()); };
    for (const auto& [name, value] : request.headers) {
        if (lower(name) == "content-type") has_content_type = true;
        // "Name;" is curl's way of sending a header with an empty value.
        add(value.empty() ? name + ";" : name + ": " + value);
    }
    // curl would otherwise invent a form content type, or wait for a 100 Continue.
    if (sends_body && !has_content_type) add("Content-Type:");
    add("Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.header_list);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

std::string seconds_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

void HttpClient::Engine::start(const std::shared_ptr<Transfer>& transfer) {
    Transfer& t = *transfer;
    if (t.cancelled) return;
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return end(t, std::string(kNetworkErrorPrefix) + "the request could not be started");
    configure(t, options, share);
    t.last_heard = Clock::now();
    active.emplace(t.easy, transfer);
    curl_multi_add_handle(multi, t.easy);
}

// Takes the transfer off the worker and tells its waiters how it ended.
void HttpClient::Engine::end(Transfer& t, std::optional<std::string> failure) {
    auto keep = t.easy != nullptr ? active[t.easy] : nullptr;  // until the waiters are told
    if (t.easy != nullptr) {
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
        active.erase(t.easy);
        t.easy = nullptr;
    }
    bool save = false;
    {
        std::lock_guard guard(t.mutex);
        save = t.saw_cookie;
    }
    if (save) save_cookies();
    std::lock_guard guard(t.mutex);
    t.finished = true;
    if (!t.cancelled && failure) t.failure = std::move(failure);
    if (!t.cancelled && !t.failure && !t.head_ready) {
        t.failure = std::string(kNetworkErrorPrefix) + "the server sent no response";
    }
    t.changed.notify_all();
}

// A server that accepted the connection and then went quiet would keep the request, its
// socket and its waiters forever. A reader that is slow does not count: that is our pause.
void HttpClient::Engine::check_deadlines() {
    const auto now = Clock::now();
    std::vector<Transfer*> silent;
    for (const auto& [easy, transfer] : active) {
        std::lock_guard guard(transfer->mutex);
        if (transfer->paused) continue;
        if (now - transfer->last_heard >= options.idle_timeout) silent.push_back(transfer.get());
    }
    for (Transfer* t : silent) {
        end(*t, std::string(kNetworkErrorPrefix) + "the server sent nothing for " + seconds_text(options.idle_timeout));
    }
}

void HttpClient::Engine::run() {
    for (;;) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard guard(mutex);
            if (stopping) break;
            work.swap(queue);
        }
        for (auto& item : work) item();

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode code = message->data.result;
            std::optional<std::string> failure;
            if (code != CURLE_OK)
                failure = std::string(kNetworkErrorPrefix) + (t->errors[0] ? t->errors : curl_easy_strerror(code));
            end(*t, std::move(failure));
        }
        check_deadlines();
        // Wakes for sockets, for posted work, and at least once a second for the deadlines.
        const long wait = std::clamp<long>(static_cast<long>(options.idle_timeout.count() / 4), 10, 1000);
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
    // Stopping: every transfer still running ends as cancelled.
    std::vector<Transfer*> left;
    for (const auto& [easy, transfer] : active) left.push_back(transfer.get());
    for (Transfer* t : left) {
        t->cancelled = true;
        end(*t, std::nullopt);
    }
}

HttpClient::HttpClient(HttpClientOptions options) : engine_(std::make_shared<Engine>(std::move(options))) {}

HttpClient::~HttpClient() {
    {
        std::lock_guard guard(engine_->mutex);
        for (auto& [id, transfer] : engine_->transfers) {
            std::lock_guard inner(transfer->mutex);
            transfer->cancelled = true;
            transfer->changed.notify_all();
        }
        engine_->transfers.clear();
    }
    engine_.reset();  // stops the worker and waits for it
}

Result<std::uint64_t> HttpClient::open(HttpRequest request) {
    if (auto admitted = engine_->options.scope.admits(request.url); !admitted) return fail(admitted.error());
    auto parsed = parse_url(request.url);
    if (!parsed) return fail(parsed.error());
    if (request.method.empty() ||
        !std::all_of(request.method.begin(), request.method.end(), [](unsigned char c) { return std::isalpha(c); })) {
        return fail("\"" + request.method + "\" is not an HTTP method");
    }
    for (const auto& [name, value] : request.headers) {
        const bool bad_name = name.empty() || name.find_first_of(":\r\n \t") != std::string::npos;
        if (bad_name || value.find_first_of("\r\n") != std::string::npos) {
            return fail("the header \"" + name + "\" cannot be sent");
        }
    }
    if ((request.method == "GET" || request.method == "HEAD") && request.body) {
        return fail("a " + request.method + " request cannot have a body");
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->request = std::move(request);
    transfer->url = parsed->normalised;
    transfer->max_buffered = engine_->options.max_buffered_bytes;
    std::lock_guard guard(engine_->mutex);
    const std::uint64_t id = engine_->next_id++;
    engine_->transfers.emplace(id, std::move(transfer));
    return id;
}

Result<HttpResponseHead> HttpClient::send(std::uint64_t id) {
    auto transfer = engine_->find(id);
    if (!transfer) return fail("no request " + std::to_string(id) + " is open");
    std::unique_lock guard(transfer->mutex);
    if (transfer->started) return fail("request " + std::to_string(id) + " was already sent");
    transfer->started = true;
    // The engine's lock is never taken under a transfer's (the destructor takes them the other way).
    guard.unlock();
    engine_->post([engine = engine_.get(), transfer] { engine->start(transfer); });
    guard.lock();
    transfer->changed.wait(guard, [&] { return transfer->cancelled || transfer->head_ready || transfer->finished; });
    if (transfer->cancelled) return fail(std::string(kRequestCancelled));
    if (transfer->head_ready) return transfer->head;
    std::string failure = transfer->failure.value_or(std::string(kNetworkErrorPrefix) + "no response");
    guard.unlock();
    engine_->forget(id);
    return fail(std::move(failure));
}

Result<BodyChunk> HttpClient::read_body(std::uint64_t id) {
    auto transfer = engine_->find(id);
    if (!transfer) return fail("no request " + std::to_string(id) + " is open");
    std::unique_lock guard(transfer->mutex);
    if (!transfer->head_ready) return fail("request " + std::to_string(id) + " has no response yet");
    transfer->changed.wait(guard,
                           [&] { return transfer->cancelled || !transfer->buffer.empty() || transfer->finished; });
    if (transfer->cancelled) return fail(std::string(kRequestCancelled));
    BodyChunk chunk;
    chunk.bytes.swap(transfer->buffer);
    if (std::exchange(transfer->paused, false)) {
        // Room again: the worker lets the transfer go on, and its silence starts counting anew.
        guard.unlock();
        engine_->post([transfer] {
            if (transfer->easy == nullptr) return;
            transfer->last_heard = Clock::now();
            curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
        });
        guard.lock();
    }
    if (!transfer->finished) return chunk;
    if (transfer->failure && chunk.bytes.empty()) {
        std::string failure = *transfer->failure;
        guard.unlock();
        engine_->forget(id);
        return fail(std::move(failure));
    }
    if (transfer->failure) return chunk;  // the failure is reported on the next read
    chunk.end = true;
    guard.unlock();
    engine_->forget(id);
    return chunk;
}

void HttpClient::cancel(std::uint64_t id) {
    auto transfer = engine_->find(id);
    if (!transfer) return;
    engine_->forget(id);
    {
        std::lock_guard guard(transfer->mutex);
        transfer->cancelled = true;
        transfer->changed.notify_all();
    }
    // The worker takes it off at once, even while the server is silent or the reader paused.
    engine_->post([engine = engine_.get(), transfer] {
        if (transfer->easy != nullptr) engine->end(*transfer, std::nullopt);
    });
}

}  // namespace quorvel::platform
