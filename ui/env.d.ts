/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_HALCYRA_BACKEND_URL?: string;
  readonly VITE_HALCYRA_BACKEND_KEY?: string;
  readonly VITE_HALCYRA_APP_ID?: string;
  readonly VITE_HALCYRA_SPEECH_URL?: string;
  readonly VITE_HALCYRA_SPEECH_DOMAIN?: string;
  readonly VITE_HALCYRA_SUPPORT_EMAIL?: string;
  readonly VITE_HALCYRA_TEST_HOOKS?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
