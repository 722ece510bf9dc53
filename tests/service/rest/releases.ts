// The desktop program's releases, as its updater finds them: a manifest naming the latest
// version and, for its one build, the file's address and signature; then the file itself.
// Neither needs an account, as a release host's do not.
import { reply, type Route } from "./route";
import type { RestStore } from "./store";

export const releaseManifestPath = "/releases/latest.json";

export function addReleaseRoutes(route: Route, store: RestStore): void {
  route(
    "GET",
    releaseManifestPath,
    (request) => {
      const release = store.state.release;
      if (!release) return reply({ status: 404, headers: { "content-type": "text/plain" }, body: "No release yet." });
      const origin = `http://${request.headers.host}`;
      return {
        version: release.version,
        notes: release.notes,
        pub_date: release.pubDate,
        platforms: { [release.platform]: { url: `${origin}/releases/download/quorvel`, signature: release.signature } },
      };
    },
    { open: true },
  );
  route(
    "GET",
    "/releases/download/quorvel",
    () => {
      const release = store.state.release;
      if (!release) return reply({ status: 404, headers: { "content-type": "text/plain" }, body: "No release yet." });
      return reply({ status: 200, headers: { "content-type": "application/octet-stream" }, body: Buffer.from(release.file, "base64") });
    },
    { open: true },
  );
}
