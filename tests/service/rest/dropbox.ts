// The Dropbox connection: its status and settings, backups made by hand or automatically,
// and the connect page the system browser opens.
import { text, v1 } from "./request";
import { reply, type Route } from "./route";
import type { RestStore } from "./store";

function dropboxBackup(store: RestStore, projectId: string, automatic: boolean) {
  const p = store.project(projectId);
  if (!store.state.dropbox.connected) return { ok: false, error: "Dropbox is not connected." };
  const at = new Date(store.now()).toISOString();
  const path = `/Apps/Quorvel/${p.name}/${at.replace(/[:.]/g, "-")}.zip`;
  store.state.dropbox.backups.push({ projectId, path, at, automatic });
  store.state.dropbox.backups = store.state.dropbox.backups.slice(-store.state.dropbox.backupRetentionLimit);
  store.state.dropbox.lastBackupAt = at;
  return { ok: true, path };
}

const dropboxStatus = (store: RestStore) => {
  const { backups: _b, ...status } = store.state.dropbox;
  return status;
};

export function addDropboxRoutes(route: Route, store: RestStore): void {
  route("GET", `${v1}/dropbox/status`, () => dropboxStatus(store));
  route("POST", `${v1}/dropbox/backup`, (_request, body) => dropboxBackup(store, text(body.projectId), false));
  route("POST", `${v1}/dropbox/auto-backup`, (_request, body) => {
    if (!store.state.dropbox.connected || !store.state.dropbox.autoBackupEnabled) return { ok: true, skipped: true };
    return dropboxBackup(store, text(body.projectId), true);
  });
  route("POST", `${v1}/dropbox/settings`, (_request, body) => {
    if (typeof body.autoBackupEnabled === "boolean") store.state.dropbox.autoBackupEnabled = body.autoBackupEnabled;
    if (typeof body.backupRetentionLimit === "number") store.state.dropbox.backupRetentionLimit = body.backupRetentionLimit;
    return dropboxStatus(store);
  });
  route("POST", `${v1}/dropbox/disconnect`, () => {
    store.state.dropbox.connected = false;
    delete store.state.dropbox.accountEmail;
    return { ok: true };
  });
  // Opened in the system browser, so it carries no bearer token: it connects at once.
  route(
    "GET",
    "/api/dropbox/connect",
    () => {
      store.state.dropbox.connected = true;
      store.state.dropbox.accountEmail = "writer@example.test";
      return reply({
        status: 200,
        headers: { "content-type": "text/html; charset=utf-8" },
        body: "<!doctype html><title>Dropbox connected</title><p>Dropbox is connected. You can go back to Quorvel.</p>",
      });
    },
    { open: true },
  );
}
