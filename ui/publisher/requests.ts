// Every engine request of the workspace goes through publisherRequest(); answers are checked
// into the job shapes here. A large answer (a full history) arrives as its JSON text in bytes.

import { invoke } from "../lib/host";
import type { TargetSpec } from "./preflight";

export interface Delivery {
  target: TargetSpec;
  status: string;
  message: string;
  remote_id: string | null;
  link: string | null;
}

export interface Job {
  id: string;
  title: string;
  /** Null for jobs of the history summary: fetched with snapshotMarkdown() when needed. */
  markdown: string | null;
  createdAt: number;
  deliveries: Delivery[];
}

export interface Network {
  mode: "system" | "direct" | "custom";
  proxy: string;
  username: string;
  password: string;
  overrides: Record<string, never>;
}

export interface Credentials {
  wordpress: string;
  wechat: string;
  ghost: string;
  devto: string;
  hashnode: string;
  webhook_secrets: Record<string, string>;
}

export interface RouteCheck {
  message?: string;
  reachable?: boolean;
}

const kMalformed = "Publisher could not complete this action. Please try again.";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function nullableText(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function targetOf(value: unknown): TargetSpec {
  const record = isRecord(value) ? value : {};
  return {
    platform: text(record["platform"]) as TargetSpec["platform"],
    mode: text(record["mode"]) as TargetSpec["mode"],
    endpoint: text(record["endpoint"]),
    username: text(record["username"]),
    thumbnail: text(record["thumbnail"]),
  };
}

function deliveryOf(value: unknown): Delivery {
  const record = isRecord(value) ? value : {};
  return {
    target: targetOf(record["target"]),
    status: text(record["status"]),
    message: text(record["message"]),
    remote_id: nullableText(record["remote_id"]),
    link: nullableText(record["link"]),
  };
}

/** A job of the engine's answer; throws the fallback sentence for anything else. */
export function jobOf(value: unknown): Job {
  if (!isRecord(value) || !isRecord(value["submission"]) || !Array.isArray(value["deliveries"])) {
    throw new Error(kMalformed);
  }
  const submission = value["submission"];
  return {
    id: text(submission["id"]),
    title: text(submission["title"]),
    markdown: typeof submission["markdown"] === "string" ? submission["markdown"] : null,
    createdAt: typeof value["created_at"] === "number" ? value["created_at"] : 0,
    deliveries: value["deliveries"].map(deliveryOf),
  };
}

/** Sends one request to the engine; rejects with the engine's sentence. */
export async function publisherRequest(request: Record<string, unknown>): Promise<unknown> {
  const answer = await invoke("publisher_request", { request });
  if (answer instanceof Uint8Array) {
    return JSON.parse(new TextDecoder().decode(answer)) as unknown;
  }
  return answer;
}

/**
 * The history, newest first, without the snapshots' Markdown: a full history is about 25 MiB,
 * which the page would otherwise copy and parse on every refresh.
 */
export async function listJobs(): Promise<Job[]> {
  let answer = await invoke("publisher_history");
  if (answer instanceof Uint8Array) {
    answer = JSON.parse(new TextDecoder().decode(answer)) as unknown;
  }
  if (!Array.isArray(answer)) {
    throw new Error(kMalformed);
  }
  return answer.map(jobOf);
}

/** A job's Markdown: the one held, else the snapshot read from the history. */
export async function snapshotMarkdown(job: Job): Promise<string> {
  if (job.markdown === null) {
    job.markdown = new TextDecoder().decode(await invoke("publisher_snapshot", { id: job.id }));
  }
  return job.markdown;
}

/** The plain-text form of an article, walked by the host's own Markdown parser. */
export async function plainText(markdown: string): Promise<string> {
  return invoke("publisher_plain_text", { markdown });
}

export async function jobRequest(request: Record<string, unknown>): Promise<Job> {
  return jobOf(await publisherRequest(request));
}

/** The platform HTML of a Markdown text (also the engine's 256 KiB check). */
export async function prepare(markdown: string): Promise<{ html: string; markdown: string }> {
  const answer = await publisherRequest({ op: "prepare", markdown });
  if (!isRecord(answer)) {
    throw new Error(kMalformed);
  }
  return { html: text(answer["html"]), markdown: text(answer["markdown"]) };
}

export async function checkRoute(network: Network, target: TargetSpec): Promise<RouteCheck> {
  const answer = await publisherRequest({ op: "network_check", network, target });
  if (!isRecord(answer)) {
    throw new Error(kMalformed);
  }
  const result: RouteCheck = {};
  if (typeof answer["message"] === "string") {
    result.message = answer["message"];
  }
  if (typeof answer["reachable"] === "boolean") {
    result.reachable = answer["reachable"];
  }
  return result;
}
