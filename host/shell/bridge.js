// Injected by the host before any page script runs (top frame only). It marks the page as
// running inside the desktop host and is the page's only way to reach it.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.quorvello) {
    return;
  }
  const channel = handlers.quorvello;
  const log = handlers.quorvelloLog;

  const BYTES = "$bytes";
  const hasNativeBase64 = typeof Uint8Array.prototype.toBase64 === "function";

  function bytesToBase64(bytes) {
    if (hasNativeBase64) {
      return bytes.toBase64();
    }
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function base64ToBytes(text) {
    if (typeof Uint8Array.fromBase64 === "function") {
      return Uint8Array.fromBase64(text);
    }
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) {
      bytes[i] = binary.charCodeAt(i);
    }
    return bytes;
  }

  // Byte buffers travel as {"$bytes": base64}; the host also accepts plain integer arrays.
  function encode(value) {
    return JSON.stringify(value, (_key, item) => {
      if (item instanceof Uint8Array) return { [BYTES]: bytesToBase64(item) };
      if (item instanceof ArrayBuffer) return { [BYTES]: bytesToBase64(new Uint8Array(item)) };
      return item;
    });
  }

  function decode(text) {
    return JSON.parse(text, (_key, item) => {
      if (item && typeof item === "object" && !Array.isArray(item)) {
        const keys = Object.keys(item);
        if (keys.length === 1 && keys[0] === BYTES && typeof item[BYTES] === "string") {
          return base64ToBytes(item[BYTES]);
        }
      }
      return item;
    });
  }

  async function invoke(cmd, args) {
    const answer = decode(await channel.postMessage(encode({ cmd, args: args ?? {} })));
    if (Object.prototype.hasOwnProperty.call(answer, "error")) {
      throw answer.error;
    }
    return answer.ok;
  }

  const listeners = new Map();

  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return () => listeners.get(event)?.delete(handler);
  }

  // Called by the host for "request-close" and "request-open".
  function dispatchEvent(event) {
    for (const handler of listeners.get(event) ?? []) {
      try {
        handler({ event });
      } catch (error) {
        report("listener", error);
      }
    }
  }

  function report(kind, detail) {
    if (!log) return;
    try {
      const text = detail instanceof Error ? `${detail.name}: ${detail.message}` : String(detail);
      log.postMessage(`${kind}: ${text}`);
    } catch (_) {
      // Reporting must never break the page.
    }
  }

  window.addEventListener("error", (event) =>
    report("error", `${event.message} (${event.filename}:${event.lineno})`));
  window.addEventListener("unhandledrejection", (event) => report("unhandled rejection", event.reason));
  document.addEventListener("securitypolicyviolation", (event) =>
    report("content security policy", `${event.violatedDirective} blocked ${event.blockedURI}`));

  Object.defineProperty(window, "__QUORVELLO_DESKTOP__", { value: true });
  Object.defineProperty(window, "__quorvello", { value: { invoke, listen, dispatchEvent } });
})();
