// The boot's calls into modules that are not part of this build yet. Each one is named as its
// owner will export it; the boot calls these so that wiring a module in is a one-line change of
// the import in web/index/main.tsx. None of them pretends to do its job.
//
// - startLocalFontSync: web/typography (`LocalFontSync`, installed fonts as page fonts).

/** Not built yet: installed fonts are not registered as page fonts. */
export function startLocalFontSync(): void {}
