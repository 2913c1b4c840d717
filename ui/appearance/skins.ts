// The colour themes offered by the Appearance panel. Their full light and dark palettes live in
// the style sheet; the panel only needs the swatch colours to draw each choice.

import type { SkinId } from "./settings";

export interface Skin {
  id: SkinId;
  name: string;
  description: string;
  /** The three swatch colours drawn on the skin's button. */
  accent: string;
  soft: string;
  ink: string;
}

export const kSkins: readonly Skin[] = [
  { id: "paper", name: "Paper", description: "Warm editorial green", accent: "#436450", soft: "#e1e7db", ink: "#314f3b" },
  { id: "grove", name: "Grove", description: "Quiet botanical sage", accent: "#526b46", soft: "#e4eadc", ink: "#354a2d" },
  { id: "harbor", name: "Harbor", description: "Cool blue slate", accent: "#456779", soft: "#e1eaf0", ink: "#304c5b" },
  { id: "ember", name: "Ember", description: "Warm terracotta", accent: "#975b42", soft: "#f1e3d9", ink: "#70402f" },
];

/** The skin with this id (every valid id has one). */
export function skinById(id: SkinId): Skin {
  const skin = kSkins.find((candidate) => candidate.id === id);
  if (skin === undefined) {
    throw new Error(`Unknown colour theme ${id}.`);
  }
  return skin;
}
