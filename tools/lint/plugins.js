// The linter's plugins, installed here beside the TypeScript 6 that their parser loads, and
// handed to the repository's eslint.config.js.
export { default as js } from "@eslint/js";
export { default as globals } from "globals";
export { default as tseslint } from "typescript-eslint";
export { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
export { importX } from "eslint-plugin-import-x";
export { default as reactHooks } from "eslint-plugin-react-hooks";
