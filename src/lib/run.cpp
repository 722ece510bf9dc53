#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "lib/app_context.hpp"
#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/http_plugin.hpp"
#include "lib/shell_plugins.hpp"
#include "lib/updater_plugin.hpp"
#include "menu/menu.hpp"
#include "oauth/sign_in.hpp"
#include "platform/application.hpp"
#include "platform/bridge.hpp"
#include "platform/events.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/single_instance.hpp"
#include "platform/url.hpp"
#include "platform/window.hpp"
#include "platform/window_state.hpp"
#include "preview/preview_store.hpp"
#include "print_pdf/print_pdf.hpp"
#include "serve/server.hpp"

namespace quorvel::lib {
namespace {

constexpr std::size_t log_file_limit = 2'000'000;

AppContext& context() {
    static AppContext built;
    return built;
}

// The main window's address: the development server when QUORVEL_DEV_URL is set, else
// the local server, started here.
Result<platform::Url> main_url() {
    if (const char* dev = std::getenv("QUORVEL_DEV_URL")) {
        auto url = platform::parse_url(dev);
        if (!url.ok()) {
            std::fprintf(stderr, "dev url: %s\n", url.error().c_str());
            std::exit(101);
        }
        return url;
    }
    auto port = serve::start(serve::web_assets(), serve::preferred_ports, context().page_policy);
    if (!port.ok()) return fail(port.error());
    auto url = platform::parse_url("http://127.0.0.1:" + std::to_string(*port));
    if (!url.ok()) return fail("local url: " + url.error());
    return url;
}

// Ending the session or `kill` gets what Quit does: the page sends its last typing (or parks it
// on the device) within the bound, then the app ends. Whoever sends a second signal does not
// want to wait for that.
void on_termination_signal(int signal_number) {
    static bool flushing = false;
    if (flushing) {
        platform::logger("app_lib")->warn("signal {} during the page's flush: quitting at once", signal_number);
        return platform::quit_application(128 + signal_number);
    }
    flushing = true;
    platform::logger("app_lib")->info("signal {}: quitting once the page has sent what it holds", signal_number);
    platform::quit_after_page_flush();
}

// The page's HTTP client, limited to the capability's "http" scope, with its cookie jar in
// the application's data folder.
void register_http_client(const AppContext& app) {
    std::vector<std::string> patterns;
    if (app.scopes.contains("http")) {
        for (const auto& pattern : app.scopes["http"].value("url", nlohmann::json::array())) {
            if (pattern.is_string()) patterns.push_back(pattern.get<std::string>());
        }
    }
    auto scope = platform::HttpScope::parse(patterns);
    if (!scope.ok()) {
        platform::logger("app_lib")->error("the HTTP scope is unreadable, so the page reaches nothing: {}",
                                           scope.error());
        scope = platform::HttpScope{};
    }
    platform::HttpClientOptions options{*scope, platform::app_data_dir() / "cookies.txt"};
    register_http_plugin(std::make_shared<platform::HttpClient>(std::move(options)));
}

// The updater has a client of its own: no cookies, and a scope that also admits the release
// manifest's host.
void register_updater(const AppContext& app) {
    auto settings = updater_settings(app);
    auto client = std::make_shared<platform::HttpClient>(platform::HttpClientOptions{updater_scope(app, settings), {}});
    register_updater_plugin(std::make_shared<updater::Updater>(std::move(settings), std::move(client)));
}

}  // namespace

int run() {
    // Plugins register their page commands (the HTTP client's "plugin:http|..." among
    // them) here, in this order, before any window exists.
    app_state().manage<oauth::PendingSignIn>();
    app_state().manage<preview::PreviewStore>();
    platform::set_app_command_handler(dispatch);
    platform::add_window_event_hook(handle_window_event);

    (void)platform::current_executable();  // before an update can replace the file
    context() = build_app_context();
    auto started = platform::init_application(context().identity);
    if (!started.ok()) {
        std::fprintf(stderr, "the application could not be run: %s\n", started.error().c_str());
        return 1;
    }
    platform::keep_app_files_private();
    auto instance = platform::claim_single_instance(platform::app_data_dir().string(), [] {
        (void)platform::show_window("main");
        (void)platform::focus_window("main");
    });
    if (!instance.ok()) {
        std::fprintf(stderr, "%s\n", instance.error().c_str());
        return 1;
    }
    if (*instance == platform::Instance::Handed) return 0;
    register_shell_plugins(context());
    register_http_client(context());
    register_updater(context());
    platform::enable_window_state(platform::app_config_dir() / ".window-state.json", {"pdf-printer"});
    const int code = platform::run_event_loop(setup_app);
    if (!restart_requested()) return code;
    platform::logger("app_lib")->info("restarting from {}", platform::current_executable().string());
    auto restarted = platform::restart_process(platform::current_executable());
    std::fprintf(stderr, "%s\n", restarted.error().c_str());
    return 1;
}

Status setup_app() {
    platform::start_log_file(platform::app_log_dir(), context().identity.name + ".log", log_file_limit);

    auto url = main_url();
    if (!url.ok()) return fail(url.error());
    platform::set_access({url->origin(), context().windows, context().granted, context().granted_to_window});

    platform::set_application_menu(menu::build(context().changelog_url), handle_menu_event);
    platform::on_termination_signals(on_termination_signal);

    platform::WindowOptions main;
    main.label = "main";
    main.url = url->text;
    main.title = context().identity.name;
    main.width = 1280;
    main.height = 840;
    main.min_width = 900;
    main.min_height = 600;
    main.native_file_drop = false;
    if (auto made = platform::create_window(main); !made.ok()) return made;

    if (const char* spike = std::getenv("QUORVEL_PRINT_SPIKE")) {
        print_pdf::start_print_test_mode(spike, platform::run_on_main, [](int code) {
            platform::run_on_main([code] { platform::quit_application(code); });
        });
    }
    return ok();
}

}  // namespace quorvel::lib
