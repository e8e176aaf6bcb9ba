// The bridge object injected into the app's own pages at document start.
#pragma once

namespace gtk_shell {

// Each invoke() gets a new id, and __resolve() uses it to settle the matching promise once; a
// reply with an unknown id is ignored. The early return keeps an existing bridge, with its pending
// calls, if the script runs again. listen() wraps fn in its own entry, so a function added twice
// is called twice and each returned remover drops one. __emit() walks a copy, so listeners may add
// or remove entries meanwhile, and one that throws doesn't stop the rest.
inline constexpr const char* kBridgeScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halcyra;
  if (!handler || window.__HALCYRA__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  const bridge = {
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          // Sent as JSON text, so what arrives is exactly what JSON can carry.
          handler.postMessage(JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args }));
        } catch (e) {
          pending.delete(id);
          reject(String((e && e.message) || e));
        }
      });
    },
    listen(event, fn) {
      let entries = listeners.get(event);
      if (!entries) listeners.set(event, (entries = new Set()));
      const entry = { fn };
      entries.add(entry);
      return () => { entries.delete(entry); };
    },
    __resolve(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value); else call.reject(value);
    },
    __emit(event, payload) {
      const entries = listeners.get(event);
      if (!entries) return;
      for (const { fn } of [...entries]) {
        try { fn(payload); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, "__HALCYRA__", { value: Object.freeze(bridge) });
})();)JS";

}  // namespace gtk_shell
