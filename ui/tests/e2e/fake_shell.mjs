// A fake of the shell's injected bridge, installed before the page's own scripts run. It keeps
// the secure session store in memory and lets the test deliver the browser's sign-in result.
// serviceInfo, when given, is the audio service record audio_service_info answers; diagnostics
// the native report run_diagnostics answers.
export function installFakeShell({ redirect, serviceInfo = null, diagnostics = null }) {
  const calls = [];
  const secure = { value: null };
  let deliver = null;
  const pending = new Map();
  const handlers = {
    secure_session_load: () => secure.value,
    secure_session_save: (args) => {
      secure.value = args.data;
      return null;
    },
    secure_session_clear: () => {
      secure.value = null;
      return null;
    },
    start_oauth_loopback: () => redirect,
    open_external_url: () => null,
    wait_oauth_loopback: () =>
      new Promise((resolve) => {
        deliver = resolve;
      }),
    stop_oauth_loopback: () => null,
    window_inner_size: () => ({ width: 860, height: 300 }),
    window_scale_factor: () => 1,
    run_diagnostics: () => diagnostics,
    audio_service_info: () => {
      if (!serviceInfo) throw "the audio service is not running";
      return serviceInfo;
    },
  };
  const bridge = Object.freeze({
    invoke(cmd, args) {
      calls.push({ cmd, args: args ?? null });
      const handler = handlers[cmd];
      try {
        return Promise.resolve(handler ? handler(args ?? {}) : null);
      } catch (error) {
        return Promise.reject(String(error));
      }
    },
    listen(event, handler) {
      const set = pending.get(event) ?? new Set();
      set.add(handler);
      pending.set(event, set);
      return () => set.delete(handler);
    },
  });
  Object.defineProperty(window, "__HALCYRA__", { value: bridge, configurable: false, writable: false });
  window.__fakeShell = {
    calls,
    secure,
    deliver: (payload) => deliver?.(payload),
    waiting: () => deliver !== null,
    emit: (event, payload) => {
      for (const handler of pending.get(event) ?? []) handler(payload);
    },
  };
}
