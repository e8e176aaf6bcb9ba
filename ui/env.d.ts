/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_HALCYRA_BACKEND_URL?: string;
  readonly VITE_HALCYRA_BACKEND_KEY?: string;
  readonly VITE_HALCYRA_SPEECH_URL?: string;
  readonly VITE_HALCYRA_SUPPORT_EMAIL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
