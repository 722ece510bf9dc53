// The Dropbox part of the export menu: the state of the service's backups for this account,
// a backup now, the automatic backup's settings, and connecting or disconnecting Dropbox. The
// backups themselves are the service's work.
import { useLingui } from "@lingui/react/macro";
import { CloudIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { isDesktopApp, openExternal } from "@/shell/bridge";
import { useConfirm } from "@/shell/confirm";
import { hostedAppOrigin } from "@/shell/service_origin";
import { DropdownMenuCheckboxItem, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator } from "@/shell/ui/dropdown_menu";
import { cn } from "@/shell/ui/cn";

export interface DropboxStatus {
  configured: boolean;
  connected: boolean;
  autoBackupEnabled?: boolean;
  lastBackupAt: string | null;
  backupRetentionLimit?: number;
  accountEmail?: string;
}

export type DropboxBackupState = "not-applicable" | "never" | "stale" | "fresh";

/** A daily backup that has not run for this long has stopped. */
export const STALE_BACKUP_MS = 259_200_000;

export function dropboxBackupState(status: DropboxStatus, now: number): DropboxBackupState {
  if (!status.connected || status.autoBackupEnabled === false) return "not-applicable";
  const at = status.lastBackupAt ? Date.parse(status.lastBackupAt) : NaN;
  if (!Number.isFinite(at)) return "never";
  return now - at > STALE_BACKUP_MS ? "stale" : "fresh";
}

/** The retention to send for what was typed, or null to send nothing. */
export function retentionToSend(typed: string): number | null {
  if (typed.trim() === "") return null;
  const value = Number(typed);
  return Number.isFinite(value) && value >= 1 ? Math.round(value) : null;
}

export const CONNECT_PATH = "/api/dropbox/connect";

type BackupRequest = { state: "idle" } | { state: "running" } | { state: "done"; path: string | null } | { state: "error"; text: string };

async function postJson(path: string, body?: unknown): Promise<Response> {
  return fetch(path, {
    method: "POST",
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

/** The section; `open` is the menu's state: each opening fetches the status afresh. */
export function DropboxSection({ open, projectId }: { open: boolean; projectId: string | null }) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const [status, setStatus] = useState<DropboxStatus | null>(null);
  const [backup, setBackup] = useState<BackupRequest>({ state: "idle" });
  const [retention, setRetention] = useState("30");
  // The backup's age is read when the status arrives: the menu is short-lived.
  const [readAt, setReadAt] = useState(0);

  useEffect(() => {
    if (!open) return;
    setBackup({ state: "idle" });
    let current = true;
    fetch("/api/v1/dropbox/status")
      .then((answer) => (answer.ok ? (answer.json() as Promise<DropboxStatus>) : null))
      .catch(() => null)
      .then((answer) => {
        if (!current) return;
        setStatus(answer);
        setReadAt(Date.now());
        setRetention(String(answer?.backupRetentionLimit ?? 30));
      });
    return () => {
      current = false;
    };
  }, [open]);

  if (!status?.configured) return null;

  const backUp = async () => {
    if (!projectId) return;
    setBackup({ state: "running" });
    try {
      const answer = await postJson("/api/v1/dropbox/backup", { projectId });
      const body = (await answer.json().catch(() => ({}))) as { ok?: boolean; path?: string; error?: string };
      if (answer.ok && body.ok === true) {
        setBackup({ state: "done", path: body.path ?? null });
        setStatus((shown) => shown && { ...shown, lastBackupAt: new Date().toISOString() });
      } else setBackup({ state: "error", text: body.error || t`Backup failed.` });
    } catch {
      setBackup({ state: "error", text: t`Backup failed.` });
    }
  };

  const setting = (body: { autoBackupEnabled: boolean } | { backupRetentionLimit: number }) =>
    void postJson("/api/v1/dropbox/settings", body).catch(() => undefined);

  const sendRetention = () => {
    const value = retentionToSend(retention);
    if (value === null) return;
    setRetention(String(value));
    setting({ backupRetentionLimit: value });
  };

  const disconnect = async () => {
    const sure = await confirm({
      title: t`Disconnect Dropbox?`,
      description: t`Existing backups stay in your Dropbox.`,
      confirmLabel: t`Disconnect`,
      destructive: true,
    });
    if (!sure) return;
    await postJson("/api/v1/dropbox/disconnect").catch(() => undefined);
    setStatus((shown) => shown && { ...shown, connected: false, accountEmail: undefined });
  };

  const state = dropboxBackupState(status, readAt);
  const line =
    backup.state === "done"
      ? t`Saved to ${backup.path ?? t`your Dropbox`} ✓`
      : backup.state === "error"
        ? backup.text
        : state === "never"
          ? t`Automatic backup is on but has never run. Check that Dropbox is connected on the account you are signed in with.`
          : null;

  return (
    <div data-dropbox-section>
      <DropdownMenuSeparator />
      <DropdownMenuLabel>{t`Backup`}</DropdownMenuLabel>
      {!status.connected ? (
        // In the desktop app the page's origin is the loopback server, which has no connect
        // page: the service's own page opens in the system browser, where the writer signs in.
        isDesktopApp ? (
          <DropdownMenuItem data-dropbox-connect onSelect={() => void openExternal(new URL(CONNECT_PATH, hostedAppOrigin).href)}>
            <CloudIcon />
            {t`Connect Dropbox…`}
          </DropdownMenuItem>
        ) : (
          <DropdownMenuItem asChild data-dropbox-connect>
            <a href={CONNECT_PATH}>
              <CloudIcon />
              {t`Connect Dropbox…`}
            </a>
          </DropdownMenuItem>
        )
      ) : (
        <>
          <DropdownMenuItem
            disabled={!projectId || backup.state === "running"}
            onSelect={(event) => {
              event.preventDefault();
              void backUp();
            }}
          >
            <CloudIcon />
            {backup.state === "running" ? t`Backing up…` : t`Back up to Dropbox`}
          </DropdownMenuItem>
          <p className="px-2 pb-1 text-xs text-muted-foreground" data-dropbox-line>
            {line ?? (
              <>
                {status.lastBackupAt && Number.isFinite(Date.parse(status.lastBackupAt)) && (
                  <>
                    {t`Last backup:`} {new Date(status.lastBackupAt).toLocaleString()}
                  </>
                )}
                {state === "stale" && (
                  <span className={cn("text-amber-700 dark:text-amber-400")}>
                    {" — "}
                    {t`the daily backup has not run since.`}
                  </span>
                )}
              </>
            )}
          </p>
          <DropdownMenuCheckboxItem
            checked={status.autoBackupEnabled !== false}
            onSelect={(event) => event.preventDefault()}
            onCheckedChange={(checked) => {
              setStatus({ ...status, autoBackupEnabled: checked });
              setting({ autoBackupEnabled: checked });
            }}
          >
            {t`Automatic daily backup`}
          </DropdownMenuCheckboxItem>
          <label className="flex items-center gap-2 px-2 py-1.5 text-sm">
            {t`Keep last`}
            <input
              type="number"
              min={1}
              max={500}
              className="w-16 rounded border border-border bg-transparent px-1 py-0.5"
              value={retention}
              data-dropbox-retention
              onChange={(event) => setRetention(event.target.value)}
              // The menu reads typed letters as a search through its items: keep them here.
              onKeyDown={(event) => {
                event.stopPropagation();
                if (event.key === "Enter") event.currentTarget.blur();
              }}
              onBlur={sendRetention}
            />
            {t`backups`}
          </label>
          <DropdownMenuItem variant="destructive" onSelect={() => void disconnect()}>
            {t`Disconnect Dropbox`}
            {status.accountEmail ? ` (${status.accountEmail})` : ""}
          </DropdownMenuItem>
        </>
      )}
    </div>
  );
}
