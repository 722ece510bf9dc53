// Runs the stand-in of the hosted service for local use: `tsx tests/service/main.ts [--port N]`.
// `make run` starts it beside the app on 5290, the port the default build configuration uses.
// Its data lives in a file in the user's data folder, so nothing written is lost on a restart.
import { homedir } from "node:os";
import { join } from "node:path";
import { startStandIn } from "./index";

function portArgument(args: string[]): number {
  const at = args.indexOf("--port");
  const text = at >= 0 ? args[at + 1] : process.env.QUORVEL_STAND_IN_PORT;
  const port = text === undefined ? 5290 : Number(text);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`stand-in: "${text}" is not a port`);
    process.exit(2);
  }
  return port;
}

const dataFolder = process.env.XDG_DATA_HOME || join(homedir(), ".local", "share");
const stateFile = process.env.QUORVEL_STAND_IN_STATE || join(dataFolder, "quorvel-stand-in", "state.json");

const standIn = await startStandIn({ port: portArgument(process.argv.slice(2)), rest: { stateFile } }).catch((error: unknown) => {
  console.error(`stand-in: could not start: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
});
console.log(`stand-in service on ${standIn.origin}, data in ${stateFile}`);

const stop = () => void standIn.close().then(() => process.exit(0));
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
