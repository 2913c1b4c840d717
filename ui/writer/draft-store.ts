// The browser-local draft database. Every operation waits for the one before it, so a put and
// a delete never overtake each other.

import { kDraftDatabase, kDraftStoreName, type DraftRecord } from "./drafts";

export const kDraftUnavailable =
  "Draft recovery is unavailable. Save your document to keep your changes.";
const kStoreBusy = "Recovery storage is busy.";
const kStoreNotUpdated = "Recovery storage could not be updated.";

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

/** Runs one request in its own transaction and resolves when the transaction is complete. */
function transact<T>(
  database: IDBDatabase,
  mode: Mode,
  makeRequest: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  return new Promise((resolve, reject) => {
    const transaction = database.transaction(kDraftStoreName, mode);
    const request = makeRequest(transaction.objectStore(kDraftStoreName));
    transaction.oncomplete = () => resolve(request.result);
    transaction.onabort = () => reject(new Error(kStoreNotUpdated));
    transaction.onerror = () => reject(new Error(kStoreNotUpdated));
  });
}

export class DraftStore {
  private m_database: Promise<IDBDatabase> | null = null;
  private m_chain: Promise<unknown> = Promise.resolve();

  /** Writes (or replaces) a record. */
  put(record: DraftRecord): Promise<void> {
    return this.enqueue("readwrite", (store) => store.put(record)).then(() => undefined);
  }

  /** Removes the record with this id, if any. */
  delete(id: string): Promise<void> {
    return this.enqueue("readwrite", (store) => store.delete(id)).then(() => undefined);
  }

  /** The record with this id, or undefined. */
  get(id: string): Promise<unknown> {
    return this.enqueue("readonly", (store) => store.get(id));
  }

  /** Every stored record, as stored (the caller checks their shape). */
  all(): Promise<unknown[]> {
    return this.enqueue("readonly", (store) => store.getAll());
  }

  /** Resolves once every operation queued so far has finished, whatever its outcome. */
  settled(): Promise<void> {
    return this.m_chain.then(
      () => undefined,
      () => undefined,
    );
  }

  private enqueue<T>(mode: Mode, makeRequest: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
    const run = async (): Promise<T> => transact(await this.database(), mode, makeRequest);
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
