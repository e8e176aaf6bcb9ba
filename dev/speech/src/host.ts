// The speech stand-in listens on 127.0.0.1 only, but a page on any site can still reach it through a
// name it points at 127.0.0.1 (DNS rebinding), and would then read its answers as its own.
// Such a request names that site in its Host header; only loopback names are answered.
const LOOPBACK_HOST = /^(?:127\.0\.0\.1|localhost|\[::1\])(?::\d{1,5})?$/i;

export function isLoopbackHost(host: string | undefined): boolean {
  return host !== undefined && LOOPBACK_HOST.test(host);
}

export const FOREIGN_HOST_MESSAGE = "This stand-in answers only requests addressed to 127.0.0.1, localhost or [::1]";
