// Documents made while offline carry a "local:" id until the service gives them their own. The
// offline layer knows which local id a service id replaced; the editor asks it so that such a
// document stays the same open document (its text, selection and history) under its new id.

import type { Id } from "@/api/model";

type Resolver = (id: Id) => Id | null;

let resolver: Resolver = () => null;

/** The local id that `id` replaced, or null. */
export function resolveLocalId(id: Id): Id | null {
  return resolver(id);
}

export function registerLocalIdResolver(next: Resolver): () => void {
  const previous = resolver;
  resolver = next;
  return () => {
    resolver = previous;
  };
}
