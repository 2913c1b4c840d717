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

  // Small byte arrays travel inside the JSON text as {"$bytes": base64}. From 64 KiB on, byte
  // arrays (in base64) and strings travel beside it: the message becomes an array of the JSON
  // text and one string per large value, named in the text as {"$buf": index} or
  // {"$str": index}. Replies carry large values the same way. Strings cross without any JSON
  // escaping or parsing, and nothing needs a second request.
  const BUFFER = "$buf";
  const STRING = "$str";
  const OUT_OF_BAND = 64 * 1024;

  function isPlainObject(value) {
    return value !== null && typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype;
  }

  function lift(value, extras) {
    if (value instanceof ArrayBuffer) value = new Uint8Array(value);
    if (value instanceof Uint8Array) {
      if (value.length < OUT_OF_BAND) return { [BYTES]: bytesToBase64(value) };
      extras.push(bytesToBase64(value));
      return { [BUFFER]: extras.length - 1 };
    }
    if (typeof value === "string" && value.length >= OUT_OF_BAND) {
      extras.push(value);
      return { [STRING]: extras.length - 1 };
    }
    if (Array.isArray(value)) return value.map((item) => lift(item, extras));
    if (isPlainObject(value)) {
      return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, lift(item, extras)]));
    }
    return value;
  }

  function isTagged(value) {
    const keys = Object.keys(value);
    if (keys.length !== 1) return false;
    if (keys[0] === BYTES) return typeof value[BYTES] === "string";
    return (keys[0] === BUFFER || keys[0] === STRING) && Number.isInteger(value[keys[0]]);
  }

  // Whether a result holds a byte array or a value beside it anywhere; most hold none and are
  // handed on as parsed.
  function holdsTagged(value) {
    if (Array.isArray(value)) return value.some(holdsTagged);
    if (isPlainObject(value)) return isTagged(value) || Object.values(value).some(holdsTagged);
    return false;
  }

  function lower(value, extras) {
    if (!holdsTagged(value)) return value;
    return lowerTagged(value, extras);
  }

  function lowerTagged(value, extras) {
    if (Array.isArray(value)) return value.map((item) => lowerTagged(item, extras));
    if (isPlainObject(value)) {
      if (isTagged(value)) {
        if (BYTES in value) return base64ToBytes(value[BYTES]);
        const extra = extras[value[BUFFER] ?? value[STRING]];
        if (typeof extra !== "string") throw new Error("The data is no longer available.");
        return STRING in value ? extra : base64ToBytes(extra);
      }
      return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, lowerTagged(item, extras)]));
    }
    return value;
  }

  async function invoke(cmd, args) {
    const extras = [];
    const text = JSON.stringify({ cmd, args: lift(args ?? {}, extras) });
    const reply = await channel.postMessage(extras.length === 0 ? text : [text, ...extras]);
    const [answerText, ...replyExtras] = Array.isArray(reply) ? reply : [reply];
    const answer = JSON.parse(answerText);
    if (Object.prototype.hasOwnProperty.call(answer, "error")) {
      throw answer.error;
    }
    return lower(answer.ok, replyExtras);
  }

  const listeners = new Map();

  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return () => listeners.get(event)?.delete(handler);
  }

  // Called by the host for its events ("request-close", "request-open",
  // "conversion-progress"); each listener gets the event's name and its payload.
  function dispatchEvent(event, payload = null) {
    for (const handler of listeners.get(event) ?? []) {
      try {
        handler({ event, payload });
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
