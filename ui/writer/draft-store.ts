// The browser-local draft database. Every operation waits for the one before it, so a put and
// a delete never overtake each other. Large texts are stored in parts (see draft-layout.ts) and
// each checkpoint writes only the parts that changed, in one transaction with the draft record.

import {
  assembleDrafts,
  kInlineLimit,
  partKey,
  partKeyBounds,
  planParts,
  type PartedDraft,
  type StoredPart,
} from "./draft-layout";
import { kDraftDatabase, kDraftStoreName, type DraftRecord } from "./drafts";

export const kDraftUnavailable =
  "Draft recovery is unavailable. Save your document to keep your changes.";
const kStoreBusy = "Recovery storage is busy.";
const kStoreNotUpdated = "Recovery storage could not be updated.";
const kCheckpointMeasure = "quorvello-draft-checkpoint";

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(kDraftDatabase, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(kDraftStoreName)) {
        request.result.createObjectStore(kDraftStoreName, { keyPath: "id" });
      }
    };
    request.onblocked = () => reject(new Error(kStoreBusy));
    request.onerror = () => reject(request.error ?? new Error(kStoreBusy));
    request.onsuccess = () => resolve(request.result);
  });
}

type Mode = "readonly" | "readwrite";

/** Runs `work` in one transaction and resolves with its result once the transaction is complete. */
function transact<T>(database: IDBDatabase, mode: Mode, work: (store: IDBObjectStore) => () => T): Promise<T> {
  return new Promise((resolve, reject) => {
    const transaction = database.transaction(kDraftStoreName, mode);
    transaction.onabort = () => reject(new Error(kStoreNotUpdated));
    transaction.onerror = () => reject(new Error(kStoreNotUpdated));
    let result: () => T;
    try {
      result = work(transaction.objectStore(kDraftStoreName));
    } catch {
      // Requests queued before the failure must not be committed on their own.
      transaction.abort();
      return;
    }
    transaction.oncomplete = () => resolve(result());
  });
}

/** Every record key of one draft: its own record and its parts. */
function draftKeys(id: string): [string, IDBKeyRange] {
  const [lowest, highest] = partKeyBounds(id);
  return [id, IDBKeyRange.bound(lowest, highest)];
}

/**
 * What this store knows it wrote for a draft in this run: an inline text, or the parted text
 * with its parts' keys and lengths. Only the whole text is kept: parts cut from many
 * different texts could each hold their whole text in memory.
 */
type Written = { inline: true } | { inline: false; text: string; parts: { key: string; length: number }[] };

/** The stored parts of a parted text, cut from the text again. */
function storedParts(written: { text: string; parts: { key: string; length: number }[] }): StoredPart[] {
  let offset = 0;
  return written.parts.map((part) => {
    const text = written.text.slice(offset, offset + part.length);
    offset += part.length;
    return { key: part.key, text };
  });
}

export class DraftStore {
  private m_database: Promise<IDBDatabase> | null = null;
  private m_chain: Promise<unknown> = Promise.resolve();
  /** Drafts this store has written in this run. An unknown draft is written from scratch. */
  private readonly m_written = new Map<string, Written>();
  private m_serial = 0;

  /**
   * Writes (or replaces) a record. The time from planning to the stored result is left as the
   * page's latest "quorvello-draft-checkpoint" performance measure.
   */
  put(record: DraftRecord): Promise<void> {
    let start = 0;
    return this.enqueue("readwrite", (store) => {
      start = performance.now();
      return this.write(store, record);
    }).then(() => {
      try {
        performance.clearMeasures(kCheckpointMeasure);
        performance.measure(kCheckpointMeasure, { start, end: performance.now() });
      } catch {
        // Timing is only for benchmarks; the draft is stored either way.
      }
    });
  }

  /** Removes the record with this id and its parts, if any. */
  delete(id: string): Promise<void> {
    return this.enqueue("readwrite", (store) => {
      this.m_written.delete(id);
      for (const key of draftKeys(id)) {
        store.delete(key);
      }
      return () => undefined;
    });
  }

  /** The draft with this id, its text put together from its parts, or undefined. */
  get(id: string): Promise<unknown> {
    return this.enqueue("readonly", (store) => {
      const [, parts] = draftKeys(id);
      const record = store.get(id);
      const partRecords = store.getAll(parts);
      return () => (record.result === undefined ? undefined : assembleDrafts([record.result, ...partRecords.result])[0]);
    });
  }

  /** Every stored draft, texts put together from their parts (the caller checks their shape). */
  all(): Promise<unknown[]> {
    return this.enqueue("readonly", (store) => {
      const request = store.getAll();
      return () => assembleDrafts(request.result);
    });
  }

  /** Resolves once every operation queued so far has finished, whatever its outcome. */
  settled(): Promise<void> {
    return this.m_chain.then(
      () => undefined,
      () => undefined,
    );
  }

  /** Queues the requests of one checkpoint; the plan is made when its turn comes. */
  private write(store: IDBObjectStore, record: DraftRecord): () => void {
    const known = this.m_written.get(record.id);
    // Until this write is complete nothing is known: a failed transaction leaves the disk as it was.
    this.m_written.delete(record.id);
    if (known === undefined) {
      store.delete(draftKeys(record.id)[1]);
    }
    if (record.text.length <= kInlineLimit) {
      if (known !== undefined && !known.inline) {
        store.delete(draftKeys(record.id)[1]);
      }
      store.put(record);
      return () => void this.m_written.set(record.id, { inline: true });
    }
    const previous = known === undefined || known.inline ? [] : storedParts(known);
    const plan = planParts(previous, record.text, () => partKey(record.id, this.m_serial++));
    for (const part of plan.written) {
      store.put({ id: part.key, part: part.text });
    }
    for (const key of plan.removed) {
      store.delete(key);
    }
    const parted: PartedDraft = {
      id: record.id,
      name: record.name,
      parts: plan.parts.map((part) => part.key),
      length: record.text.length,
      updatedAt: record.updatedAt,
    };
    store.put(parted);
    const parts = plan.parts.map((part) => ({ key: part.key, length: part.text.length }));
    return () => void this.m_written.set(record.id, { inline: false, text: record.text, parts });
  }

  private enqueue<T>(mode: Mode, work: (store: IDBObjectStore) => () => T): Promise<T> {
    const run = async (): Promise<T> => transact(await this.database(), mode, work);
    const result = this.m_chain.then(run, run);
    this.m_chain = result.catch(() => undefined);
    return result;
  }

  private database(): Promise<IDBDatabase> {
    if (this.m_database === null) {
      this.m_database = openDatabase();
      // A failed open may succeed later (for example once another tab lets go).
      this.m_database.catch(() => {
        this.m_database = null;
      });
    }
    return this.m_database;
  }
}
