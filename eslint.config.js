// The page's layers and the hooks rules. The plugins live in tools/lint with the TypeScript
// their parser loads (see tools/lint/package.json).
import { createTypeScriptImportResolver, globals, importX, reactHooks, tseslint } from "./tools/lint/plugins.js";

// The page's folders from bottom to top. A folder imports from its own floor and the floors
// below it; what a lower floor needs from above reaches it as a prop, an argument or a
// registered callback.
const floors = [
  ["i18n", "shell"], // the words, the kit and the bridge
  ["api"],
  ["typography", "cards"],
  ["editor"],
  ["export", "workspace", "ai", "desk"],
  ["signin"], // the app root
  ["index"], // the boot
];
// Not a layer: style sheets anyone may load.
const assets = ["styles"];

// Within the bottom floor the words come first: the kit shows them, and they draw nothing, so
// there is no loop between the two folders.
const alsoBarred = { i18n: ["shell"] };

const known = [...floors.flat(), ...assets];

const layerZones = floors.flatMap((floor, level) => {
  const reachable = [...floors.slice(0, level + 1).flat(), ...assets];
  return floor.map((folder) => {
    const allowed = reachable.filter((other) => !(alsoBarred[folder] ?? []).includes(other));
    return {
      target: `./web/${folder}`,
      from: "./web",
      except: allowed.map((other) => `./${other}`),
      message: `web/${folder} imports only from ${allowed.join(", ")}; what it needs from above comes as a prop, an argument or a registered callback.`,
    };
  });
});

// A folder that is not on the map may import nothing of the page until it is given a floor.
const unplacedZone = {
  target: `./web/!(${known.join("|")})/**`,
  from: "./web",
  message: "This folder of web/ has no floor yet: add it to the floors in eslint.config.js.",
};

export default [
  {
    ignores: ["**/node_modules/", "build/", "bench/results/", "**/*.d.ts"],
  },
  {
    files: ["**/*.{ts,tsx,js,mjs}"],
    languageOptions: {
      parser: tseslint.parser,
      ecmaVersion: "latest",
      sourceType: "module",
      globals: { ...globals.browser, ...globals.node },
    },
    // Code may carry a directive for a core rule this config does not run (no-control-regex).
    linterOptions: { reportUnusedDisableDirectives: "off" },
    plugins: { "import-x": importX, "react-hooks": reactHooks, "@typescript-eslint": tseslint.plugin },
    settings: {
      // Without these the cycle rule reads no TypeScript file it reaches and sees no loop.
      "import-x/extensions": [".ts", ".tsx", ".js", ".mjs"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "tsconfig.json" })],
    },
    rules: {
      // A chunk loaded on demand may import the module that loads it (the bridge and the host
      // log binding): the import() runs once both are evaluated, so that loop is no fault.
      "import-x/no-cycle": ["error", { ignoreExternal: true, allowUnsafeDynamicCyclicDependency: true }],
      "import-x/no-self-import": "error",
    },
  },
  {
    files: ["web/**/*.{ts,tsx}"],
    rules: {
      "import-x/no-restricted-paths": ["error", { zones: [...layerZones, unplacedZone] }],
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    rules: {
      ...reactHooks.configs.recommended.rules,
      // The rules below read components as the React compiler would, and the page is not
      // written for it: the editor keeps the typed text and the latest callbacks in refs so
      // that a keystroke renders nothing, and effects reset state when their inputs change.
      // Meeting them means reshaping those components, which changes when they render.
      "react-hooks/refs": "off",
      "react-hooks/set-state-in-effect": "off",
      "react-hooks/immutability": "off",
      // Says where the compiler would drop a hand-made memo; without the compiler, nothing.
      "react-hooks/preserve-manual-memoization": "off",
    },
  },
];
