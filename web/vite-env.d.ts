/// <reference types="vite/client" />
interface ImportMetaEnv {
  readonly VITE_QUORVEL_SERVICE_ORIGIN?: string;
  readonly VITE_QUORVEL_SIGNIN_INSTANCE?: string;
  readonly VITE_QUORVEL_OAUTH_CLIENT_ID_PRODUCTION?: string;
  readonly VITE_QUORVEL_OAUTH_CLIENT_ID_STAGING?: string;
  readonly VITE_QUORVEL_OAUTH_PROMPT?: string;
  readonly VITE_QUORVEL_SIGNIN_PUBLISHABLE_KEY_PRODUCTION?: string;
  readonly VITE_QUORVEL_SIGNIN_PUBLISHABLE_KEY_STAGING?: string;
  readonly VITE_QUORVEL_ACCOUNT_PAGES_ORIGIN_PRODUCTION?: string;
  readonly VITE_QUORVEL_ACCOUNT_PAGES_ORIGIN_STAGING?: string;
}
