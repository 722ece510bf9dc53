// The HTTP client over libcurl: one thread per transfer running the blocking easy interface,
// handing the head and the body's pieces to the waiting caller through the transfer's state.
// Cookies live in one share handle for all transfers and are written to the jar file after
// every transfer that set one.
#include "platform/http_client.hpp"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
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

struct Transfer {
    std::mutex mutex;
    std::condition_variable changed;
    HttpRequest request;
    std::string url;  // as the parser normalised it
    bool started = false;
    bool head_ready = false;
    bool finished = false;
    std::atomic<bool> cancelled{false};
    std::optional<std::string> failure;
    HttpResponseHead head;
    HttpHeaders incoming;  // headers of the response being received
    std::string incoming_reason;
    bool saw_cookie = false;
    Bytes buffer;
    std::size_t max_buffered = 0;
};

}  // namespace

struct HttpClient::Engine {
    HttpClientOptions options;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
    std::mutex jar_mutex;

    std::mutex mutex;
    std::condition_variable idle;
    std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers;
    std::uint64_t next_id = 1;
    int running = 0;

    explicit Engine(HttpClientOptions opts) : options(std::move(opts)) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Engine::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Engine::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        load_cookies();
    }

    ~Engine() {
        curl_share_cleanup(share);
        curl_global_cleanup();
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Engine*>(self)->share_locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Engine*>(self)->share_locks[data].unlock();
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
};

namespace {

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

struct Callbacks {
    Transfer* transfer;
    CURL* easy;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* calls = static_cast<Callbacks*>(user);
    Transfer& t = *calls->transfer;
    const std::string_view line(data, size * count);
    std::lock_guard guard(t.mutex);
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a 100 Continue, say): only the last one counts.
        t.incoming.clear();
        const auto code_start = line.find(' ');
        const auto reason_start = code_start == std::string_view::npos ? code_start : line.find(' ', code_start + 1);
        t.incoming_reason = reason_start == std::string_view::npos ? "" : trim(line.substr(reason_start + 1));
    } else if (trim(line).empty()) {
        long status = 0;
        curl_easy_getinfo(calls->easy, CURLINFO_RESPONSE_CODE, &status);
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
    Transfer& t = *static_cast<Callbacks*>(user)->transfer;
    std::unique_lock guard(t.mutex);
    // Hold the transfer back while the reader has enough waiting.
    t.changed.wait(guard, [&] { return t.cancelled || t.buffer.size() < t.max_buffered; });
    if (t.cancelled) return 0;
    t.buffer.insert(t.buffer.end(), data, data + size * count);
    t.changed.notify_all();
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Callbacks*>(user)->transfer->cancelled ? 1 : 0;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

void configure(CURL* easy, Transfer& t, Callbacks& calls, HeaderList& headers, char* errors,
               const HttpClientOptions& options, CURLSH* share) {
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
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);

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
    for (const auto& [name, value] : request.headers) {
        if (lower(name) == "content-type") has_content_type = true;
        // "Name;" is curl's way of sending a header with an empty value.
        headers.add(value.empty() ? name + ";" : name + ": " + value);
    }
    // curl would otherwise invent a form content type, or wait for a 100 Continue.
    if (sends_body && !has_content_type) headers.add("Content-Type:");
    headers.add("Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &calls);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &calls);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &calls);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

void run_transfer(std::shared_ptr<HttpClient::Engine> engine, std::shared_ptr<Transfer> transfer) {
    Transfer& t = *transfer;
    CURL* easy = curl_easy_init();
    char errors[CURL_ERROR_SIZE] = {0};
    CURLcode code = CURLE_FAILED_INIT;
    if (easy) {
        Callbacks calls{&t, easy};
        HeaderList headers;
        configure(easy, t, calls, headers, errors, engine->options, engine->share);
        code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
    }
    bool save = false;
    {
        std::lock_guard guard(t.mutex);
        t.finished = true;
        save = t.saw_cookie;
        if (code != CURLE_OK && !t.cancelled) {
            const char* detail = errors[0] ? errors : curl_easy_strerror(code);
            t.failure = std::string(kNetworkErrorPrefix) + detail;
        } else if (!t.head_ready && !t.cancelled) {
            t.failure = std::string(kNetworkErrorPrefix) + "the server sent no response";
        }
        t.changed.notify_all();
    }
    if (save) engine->save_cookies();
    std::lock_guard guard(engine->mutex);
    --engine->running;
    engine->idle.notify_all();
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : engine_(std::make_shared<Engine>(std::move(options))) {}

HttpClient::~HttpClient() {
    std::unique_lock guard(engine_->mutex);
    for (auto& [id, transfer] : engine_->transfers) {
        std::lock_guard inner(transfer->mutex);
        transfer->cancelled = true;
        transfer->changed.notify_all();
    }
    engine_->transfers.clear();
    engine_->idle.wait(guard, [&] { return engine_->running == 0; });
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
    {
        std::lock_guard count(engine_->mutex);
        ++engine_->running;
    }
    std::thread(run_transfer, engine_, transfer).detach();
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
    transfer->changed.notify_all();  // room for the writer again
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
    std::lock_guard guard(transfer->mutex);
    transfer->cancelled = true;
    transfer->changed.notify_all();
}

}  // namespace quorvel::platform
