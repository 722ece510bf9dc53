#pragma once
// The page's commands of the updater and the restart after an update:
//
//   "plugin:updater|check"                {} -> null when the running version is the latest, else
//                                         {rid, currentVersion, version, date, body}: `body` holds
//                                         the release notes, `rid` names this update below.
//   "plugin:updater|download_and_install" {rid} -> null once the verified file has replaced the
//                                         executable; the running program goes on until restart.
//   "plugin:process|restart"              {} -> null; the program then ends as a quit does (the
//                                         main page first sends what it holds) and starts again
//                                         from its file, with the same arguments.
//
// Errors are one text: "could not check for updates: {}", "could not install the update: {}".
#include <memory>

#include "lib/app_context.hpp"
#include "platform/http_client.hpp"
#include "updater/updater.hpp"

namespace quorvel::lib {

// The updater's settings: the configuration's, or QUORVEL_UPDATER_ENDPOINT and
// QUORVEL_UPDATER_PUBKEY when a run sets them.
updater::UpdaterSettings updater_settings(const AppContext& context);

// The addresses the updater may reach: the page's HTTP scope and the endpoints' own origins.
platform::HttpScope updater_scope(const AppContext& context, const updater::UpdaterSettings& settings);

// Main thread, before any page loads.
void register_updater_plugin(std::shared_ptr<updater::Updater> updater);

// Whether a page asked for a restart; run() then starts the program again once the loop ends.
bool restart_requested();

}  // namespace quorvel::lib
