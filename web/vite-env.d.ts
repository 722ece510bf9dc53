/// <reference types="vite/client" />
interface ImportMetaEnv {
  readonly VITE_QUORVEL_SERVICE_ORIGIN?: string;
}
