// The sign-in service's values for this build, chosen by the sign-in instance. They come
// from the build configuration (config/.env), whose defaults are the local stand-in's.
const env = import.meta.env;

export type SignInInstance = "production" | "staging";

/** "production" stays "production"; any other setting means "staging". */
export function instanceFromSetting(setting: string | undefined): SignInInstance {
  return (setting ?? "production") === "production" ? "production" : "staging";
}

export const signInInstance: SignInInstance = instanceFromSetting(env.VITE_QUORVEL_SIGNIN_INSTANCE);

const clientIds: Record<SignInInstance, string> = {
  production: env.VITE_QUORVEL_OAUTH_CLIENT_ID_PRODUCTION ?? "",
  staging: env.VITE_QUORVEL_OAUTH_CLIENT_ID_STAGING ?? "",
};

/** The desktop app's OAuth client id; an instance without one uses staging's. Empty: no sign-in. */
export const signInClientId: string = clientIds[signInInstance] || clientIds.staging;

/**
 * The authorize request's "prompt": "login" unless the build says otherwise. A service that
 * grants offline access (the refresh token) only with consent needs "login consent".
 */
export const signInPrompt: string = env.VITE_QUORVEL_OAUTH_PROMPT?.trim() || "login";

const publishableKeys: Record<SignInInstance, string> = {
  production: env.VITE_QUORVEL_SIGNIN_PUBLISHABLE_KEY_PRODUCTION ?? "",
  staging: env.VITE_QUORVEL_SIGNIN_PUBLISHABLE_KEY_STAGING ?? "",
};

/** The web sign-in SDK's publishable key of the instance. */
export const signInPublishableKey: string = publishableKeys[signInInstance];

const accountPagesOrigins: Record<SignInInstance, string> = {
  production: env.VITE_QUORVEL_ACCOUNT_PAGES_ORIGIN_PRODUCTION ?? "",
  staging: env.VITE_QUORVEL_ACCOUNT_PAGES_ORIGIN_STAGING ?? "",
};

/** Where the sign-in service's account pages live ("{origin}/user" manages the account). */
export const accountPagesOrigin: string = accountPagesOrigins[signInInstance];
