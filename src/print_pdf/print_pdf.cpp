/*
 * Turns HTML into PDF bytes by way of a hidden web-view window. The HTML is written to a private
 * temporary folder, loaded in the window and printed to a second file there, which is read back
 * before the folder is removed. The calling thread blocks while window work runs through
 * `run_on_main`, so it must not be the thread that work needs. Callbacks report through a shared
 * Signals object, and each wait on them has a time limit. Prints take turns, since they share one
 * window label.
 */
#include "print_pdf/print_pdf.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/log.hpp"
#include "platform/print.hpp"
#include "print_pdf/page_geometry.hpp"

namespace quorvel::print_pdf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* window_label = "pdf-printer";
// Bounds two waits: the main thread's answer in `ask_main` and the page's load.
constexpr auto load_wait = 20s;
constexpr auto settle_wait = 120ms;
constexpr auto print_wait = 120s;

spdlog::logger& print_log() { return *platform::logger("app_lib::print_pdf"); }
spdlog::logger& spike_log() { return *platform::logger("app_lib"); }

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// The private folder of one print. mkdtemp makes it 0700 under a name nobody can guess, so
// another local user can neither read the manuscript nor plant the files in advance; it is
// removed with everything in it when the print ends, however it ends.
class PrintFolder {
public:
    static Result<std::unique_ptr<PrintFolder>> create() {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        if (nanos < 0) return fail("the system clock is set before 1970");
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) return fail(error.message());
        std::string pattern = (base / ("quorvel-print-" + std::to_string(nanos) + "-XXXXXX")).string();
        // `mkdtemp` needs the six X's at the very end and replaces them in place, so `pattern`
        // holds the real folder name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) return fail(os_error(errno));
        // The constructor is private, which rules out `std::make_unique`.
        return std::unique_ptr<PrintFolder>(new PrintFolder(pattern));
    }
    ~PrintFolder() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing a filesystem error out
        // of the destructor.
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other owner still uses
    // it.
    PrintFolder(const PrintFolder&) = delete;
    PrintFolder& operator=(const PrintFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    explicit PrintFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// Creates `path` (it must not exist yet) readable by the user only and writes `text` to it.
Status write_new_file(const fs::path& path, const std::string& text) {
    // O_EXCL makes the call fail if anything already has that name, and O_CLOEXEC keeps the
    // descriptor out of programs the process starts.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(os_error(errno));
    std::size_t written = 0;
    // `write` may take only part of the text, so the loop continues from what was accepted; an
    // interrupted call is simply repeated.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because `close` may overwrite errno.
            int code = errno;
            ::close(fd);
            return fail(os_error(code));
        }
        written += static_cast<std::size_t>(n);
    }
    // Some write errors are only reported on closing, so this result counts as well.
    if (::close(fd) != 0) return fail(os_error(errno));
    return ok();
}

Result<Bytes> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(os_error(errno != 0 ? errno : ENOENT));
    // The extra parentheses keep the line from being parsed as a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(os_error(EIO));
    return bytes;
}

// What the main thread reports back to the waiting worker.
struct Signals {
    std::mutex mutex;
    std::condition_variable changed;
    bool loaded = false;
    // Empty until the operation answers, which tells "not finished yet" from "failed".
    std::optional<bool> printed;

    // The predicate runs under the mutex and is tested before the first sleep, so a change made
    // earlier is not missed. The result is false only if the predicate still fails when the time
    // is up.
    template <class Pred>
    bool wait_for(std::chrono::milliseconds limit, Pred ready) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, ready);
    }
    void set(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

// Runs `task` on the main thread and waits for its answer.
template <class T>
std::optional<T> ask_main(const RunOnMain& run_on_main, std::function<T()> task) {
    // The posted task shares ownership of the promise, so it can still deliver its answer after
    // this function has given up waiting.
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    run_on_main([promise, task = std::move(task)] { promise->set_value(task()); });
    // An empty result means that no answer came in time; a task that ran and failed reports that
    // in its own T.
    if (answer.wait_for(load_wait) != std::future_status::ready) return std::nullopt;
    return answer.get();
}

Result<Bytes> print_in_window(const std::string& html, const fs::path& page, const fs::path& pdf,
                              const RunOnMain& run_on_main) {
    // Shared with the callbacks because they may fire after a timeout has ended this function.
    auto signals = std::make_shared<Signals>();
    auto built = ask_main<Status>(run_on_main, [page, signals] {
        return platform::open_print_view(window_label, page,
                                         [signals] { signals->set([&] { signals->loaded = true; }); });
    });
    // Two layers of failure: an empty optional means no answer from the main thread, and an error
    // inside it means the window could not be opened.
    if (!built) return fail("the main thread did not answer");
    if (!built->ok()) return fail(built->error());
    print_log().info("[print] hidden window built");

    // From here on the window exists and is closed on every path.
    struct CloseWindow {
        const RunOnMain& run_on_main;
        ~CloseWindow() {
            // Closing is posted without waiting for it.
            run_on_main([] { platform::close_print_view(window_label); });
        }
    } close_window{run_on_main};

    if (!signals->wait_for(load_wait, [&] { return signals->loaded; })) return fail("the page never finished loading");
    print_log().info("[print] page loaded");
    std::this_thread::sleep_for(settle_wait);

    // The geometry comes from the HTML text, not from the loaded page, so style rules added by
    // scripts have no effect on it.
    const auto geometry = page_geometry_of(html);
    run_on_main([pdf, geometry, signals] {
        auto started = platform::start_print(window_label, pdf, geometry, [signals](bool success) {
            print_log().info("[print] the operation finished, success={}", success);
            // The first answer stands: if `printed` is already false, a later success does not
            // change it.
            signals->set([&] { signals->printed = signals->printed.value_or(success); });
        });
        if (!started.ok()) {
            print_log().error("[print] could not start: {}", started.error());
            // A failed start uses the same signal, so the worker wakes at once instead of sitting
            // out the full `print_wait`.
            signals->set([&] { signals->printed = false; });
        }
    });
    print_log().info("[print] print operation dispatched");
    if (!signals->wait_for(print_wait, [&] { return signals->printed.has_value(); })) {
        return fail("the print operation never answered");
    }
    if (!*signals->printed) return fail("the print operation failed");

    // A reported success is not enough; the file must also be readable, or the print counts as
    // failed.
    auto bytes = read_file(pdf);
    if (!bytes.ok()) return fail("no PDF was written: " + bytes.error());
    return bytes;
}

std::mutex& one_print_at_a_time() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

Result<Bytes> print_html_pdf(const std::string& html, const RunOnMain& run_on_main) {
    // The first attempt does not block, so that the wait can be logged before it begins. `turn` is
    // declared before `folder` and so destroyed after it: the folder is removed before the next
    // print gets its turn.
    std::unique_lock turn(one_print_at_a_time(), std::try_to_lock);
    if (!turn.owns_lock()) {
        print_log().info("[print] another print is running; this one waits for it");
        turn.lock();
    }
    auto folder = PrintFolder::create();
    if (!folder.ok()) return fail(folder.error());
    const fs::path page = (*folder)->path() / "export.html";
    // Only the path is chosen here; the print operation is what writes the file.
    const fs::path pdf = (*folder)->path() / "export.pdf";
    if (auto written = write_new_file(page, html); !written.ok()) return fail(written.error());
    print_log().info("[print] page written to {}", page.string());
    return print_in_window(html, page, pdf, run_on_main);
}

// Prints one HTML file on its own thread and writes the PDF beside it. `exit_with` receives 0 once
// the PDF is written and 1 when printing or writing fails. The thread is detached and outlives
// this call, so everything it uses is captured by value.
void start_print_test_mode(const fs::path& html, RunOnMain run_on_main, std::function<void(int)> exit_with) {
    std::thread([html, run_on_main = std::move(run_on_main), exit_with = std::move(exit_with)] {
        spike_log().info("[spike] reading {}", html.string());
        std::ifstream in(html, std::ios::binary);
        if (!in) {
            std::cerr << "spike html: " << html.string() << ": " << os_error(errno) << std::endl;
            return;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto printed = print_html_pdf(text, run_on_main);
        if (!printed.ok()) {
            spike_log().error("[spike] failed: {}", printed.error());
            exit_with(1);
            return;
        }
        fs::path out = html;
        // `+=` appends to the name without a separator: "a.html" becomes "a.html.pdf".
        out += ".pdf";
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(printed->data()), static_cast<std::streamsize>(printed->size()));
        // Closed before the check, so that an error while flushing the last bytes shows in the
        // stream's state.
        file.close();
        if (!file) {
            std::cerr << "spike pdf: could not write " << out.string() << ": " << os_error(errno) << std::endl;
            exit_with(1);
            return;
        }
        spike_log().info("[spike] wrote {}", out.string());
        exit_with(0);
    }).detach();
}

}  // namespace quorvel::print_pdf
