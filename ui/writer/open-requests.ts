// Connects the open-request polling loop to the host and the Writer.

import { anyDialogOpen } from "../lib/dom";
import { invoke, isDesktop, listen, type OpenRequest } from "../lib/host";
import { kOpenPollMs, OpenRequestPoller } from "./open-request-poller";
import type { WriterSession } from "./session";

/** Starts taking documents handed to the program (desktop mode only). */
export function startOpenRequests(session: WriterSession, showWriter: () => void): void {
  if (!isDesktop()) {
    return;
  }
  const poller: OpenRequestPoller = new OpenRequestPoller({
    canPoll: () => !session.runner.busy && !session.editor.composing && !anyDialogOpen(),
    pendingOpen: () => invoke("pending_open"),
    take: (request) => take(session, poller, request, showWriter),
    showError: (failure) => session.page.showError(failure),
  });
  try {
    listen("request-open", () => void poller.handOver());
  } catch (failure) {
    session.page.showError(failure);
  }
  window.setInterval(() => void poller.poll(), kOpenPollMs);
  void poller.poll();
}

function take(
  session: WriterSession,
  poller: OpenRequestPoller,
  request: OpenRequest,
  showWriter: () => void,
): Promise<void> {
  return session.runner.run(async () => {
    try {
      const accept = await session.guard();
      const reply = await invoke("resolve_open", { id: request.id, accept });
      if (reply !== null) {
        showWriter();
        session.loadReply(reply);
      }
    } catch (failure) {
      poller.disarm();
      throw failure;
    }
  });
}
