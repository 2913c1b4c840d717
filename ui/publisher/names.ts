// The Publisher's fixed words: platforms, modes, statuses, groups, settings and checklists.

export const kPlatforms = [
  "wordpress",
  "wechat",
  "zhihu",
  "webhook",
  "ghost",
  "devto",
  "hashnode",
  "linkedin",
  "medium",
  "x",
  "facebook",
  "instagram",
  "youtube",
] as const;

export type Platform = (typeof kPlatforms)[number];

export type Mode = "simulation" | "draft" | "publish" | "assisted" | "webhook";

/** Display names; the order of kPlatforms is also the order of the destination cards. */
export const kDisplayNames: Record<Platform, string> = {
  wordpress: "WordPress",
  wechat: "WeChat Official Account",
  zhihu: "Zhihu",
  webhook: "Webhook",
  ghost: "Ghost",
  devto: "DEV Community",
  hashnode: "Hashnode",
  linkedin: "LinkedIn",
  medium: "Medium",
  x: "X",
  facebook: "Facebook",
  instagram: "Instagram",
  youtube: "YouTube",
};

export function isPlatform(key: string): key is Platform {
  return (kPlatforms as readonly string[]).includes(key);
}

/** The display name of a platform key; an unknown key is shown as it is. */
export function displayName(key: string): string {
  return isPlatform(key) ? kDisplayNames[key] : key;
}

const kStatusLabels: Record<string, string> = {
  queued: "Queued",
  sending: "Sending",
  simulated: "Simulated · nothing sent",
  draft_created: "Remote draft created",
  accepted: "Accepted - publication not confirmed",
  published: "Published - reported by destination",
  needs_review: "Ready for assisted review",
  reviewed: "Marked reviewed",
  failed: "Failed",
  unknown: "Result unknown · check platform",
  cancelled: "Cancelled",
};

/** The label of a delivery status; a status without one is shown as its key. */
export function statusLabel(status: string): string {
  return kStatusLabels[status] ?? status;
}

const kGuidance: Record<string, string> = {
  failed:
    "Check account permissions, credentials and required media. Requeue only after correcting the cause; the original snapshot stays unchanged.",
  unknown:
    "The result is uncertain. Check the platform or destination receipt first. Do not send a duplicate. Mark reviewed only after checking.",
  accepted:
    "The destination accepted the request but has not confirmed publication. Check its status; do not resend the content.",
  draft_created: "A remote draft exists. Open the platform editor to review it and publish when ready.",
  needs_review:
    "Copy the prepared content, finish in the official editor and verify the result before marking reviewed.",
  reviewed: "Marked reviewed by you. This is not independent confirmation that the article is public.",
  simulated: "Simulation completed locally. No article was sent.",
  published: "The destination reported publication. Verify the public article on the platform.",
  cancelled: "This delivery was cancelled. Requeue only if you still want to send the original snapshot.",
};

/** The guidance under a delivery, or null (queued, sending and unknown keys have none). */
export function outcomeGuidance(status: string): string | null {
  return kGuidance[status] ?? null;
}

const kModeLabels: Record<Mode, string> = {
  simulation: "Simulation",
  webhook: "Send to Webhook",
  draft: "Remote draft",
  publish: "Publish",
  assisted: "Assisted",
};

/** The modes a card offers, in order; the first is selected initially. */
export function modesOf(platform: Platform): Array<{ mode: Mode; label: string }> {
  const modes: Mode[] = ["simulation"];
  if (platform === "webhook") {
    modes.push("webhook");
  } else {
    if (["wordpress", "wechat", "ghost", "devto", "hashnode"].includes(platform)) {
      modes.push("draft");
    }
    if (["ghost", "devto", "hashnode"].includes(platform)) {
      modes.push("publish");
    }
    modes.push("assisted");
  }
  return modes.map((mode) => ({ mode, label: kModeLabels[mode] }));
}

/** Modes that send content off the machine. */
export function isRemoteMode(mode: string): boolean {
  return mode === "draft" || mode === "publish" || mode === "webhook";
}

export interface DestinationGroup {
  title: string;
  hint: string;
  platforms: Platform[];
  open: boolean;
}

export const kGroups: DestinationGroup[] = [
  {
    title: "Automatic delivery platforms",
    hint: "Select a platform, then choose a delivery mode. Simulation sends nothing. Live delivery needs your account credentials.",
    platforms: ["wordpress", "ghost", "devto", "hashnode", "wechat"],
    open: true,
  },
  {
    title: "Assisted channels",
    hint: "Copy a snapshot and finish publishing in the platform editor. No platform API token is needed for assisted handoff.",
    platforms: ["zhihu", "linkedin", "medium", "x", "facebook", "instagram", "youtube"],
    open: false,
  },
  {
    title: "Webhooks",
    hint: "Send the same snapshot to one or more configured endpoints, each with its own result.",
    platforms: ["webhook"],
    open: false,
  },
];

export interface SettingsField {
  field: "site" | "user" | "secret" | "publication" | "thumbnail";
  label: string;
  type: "url" | "text" | "password";
}

/** The settings block of the platforms that have one (the Webhook's rows are built apart). */
export const kSettingsFields: Partial<Record<Platform, SettingsField[]>> = {
  wordpress: [
    { field: "site", label: "Site URL", type: "url" },
    { field: "user", label: "Username", type: "text" },
    { field: "secret", label: "Application password - this session only", type: "password" },
  ],
  ghost: [
    { field: "site", label: "Site URL", type: "url" },
    { field: "secret", label: "Admin API key (id:secret) - this session only", type: "password" },
  ],
  devto: [{ field: "secret", label: "API key - this session only", type: "password" }],
  hashnode: [
    { field: "publication", label: "Publication ID", type: "text" },
    { field: "secret", label: "Personal access token - this session only", type: "password" },
  ],
  wechat: [
    { field: "thumbnail", label: "Uploaded thumbnail media ID", type: "text" },
    { field: "secret", label: "Access token - this session only", type: "password" },
  ],
};

export const kChecklists: Partial<Record<Platform, string[]>> = {
  wordpress: [
    "Use your HTTPS WordPress site address, including its subfolder when applicable.",
    "Create an Application Password in your WordPress user profile. Use an account allowed to create posts; do not enter your ordinary login password.",
    "Choose Remote draft for the first delivery, then inspect the draft in WordPress before publishing.",
  ],
  ghost: [
    "Use the HTTPS address of your Ghost site.",
    "Create a custom integration in Ghost settings and copy its Admin API key in id:secret format. A Content API key cannot create posts.",
    "Start with Remote draft. Check the result in Ghost before choosing Publish for later deliveries.",
  ],
  devto: [
    "Create an API key in your DEV account settings and paste it into the API key field.",
    "Choose Remote draft for your first delivery. Publish creates a public article when the account permits it.",
    "Check the article in your DEV dashboard, including images, code blocks and formatting.",
  ],
  hashnode: [
    "Create a personal access token in your Hashnode account settings.",
    "Copy the ID of the publication you are allowed to write to. A publication ID is not its public URL.",
    "Start with Remote draft, then review the article in Hashnode. Choose Publish only when you intend a public post.",
  ],
  wechat: [
    "Confirm that your Official Account has draft API permission and allows the network address used for the request.",
    "Supply a current access token and the media ID of an already uploaded thumbnail. An image URL is not a media ID.",
    "Create a remote draft and finish reviewing it in the Official Account dashboard. This adapter does not perform the final broadcast.",
  ],
  webhook: [
    "Use an HTTPS receiver URL and a separate signing secret for each endpoint.",
    "The receiver must verify the signature, deduplicate the operation and return the matching structured receipt. An HTTP 200 alone does not confirm publication.",
    "Start with a test receiver. After a timeout, check its record before retrying; the first request may already have succeeded.",
  ],
};

export const kChecklistNote =
  "Credentials stay in this session. Entering settings does not verify the connection. Simulation sends nothing and does not test credentials.";

/** The short label of a destination in the preflight's sentences. */
export function checkLabel(platform: string): string {
  const labels: Record<string, string> = {
    wordpress: "WordPress",
    ghost: "Ghost",
    devto: "DEV Community",
    hashnode: "Hashnode",
    wechat: "WeChat",
    webhook: "Webhook",
    linkedin: "LinkedIn",
    x: "X",
  };
  return labels[platform] ?? platform;
}
