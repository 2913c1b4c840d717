// How a saved path is shown: without the extended-length prefixes of long Windows paths.

const kUncPrefix = "\\\\?\\UNC\\";
const kLongPrefix = "\\\\?\\";

/** The path as the user should read it. */
export function displayPath(path: string): string {
  if (path.startsWith(kUncPrefix)) {
    return `\\\\${path.slice(kUncPrefix.length)}`;
  }
  if (path.startsWith(kLongPrefix) && /^[A-Za-z]:/.test(path.slice(kLongPrefix.length))) {
    return path.slice(kLongPrefix.length);
  }
  return path;
}

/** The file's name: what follows the last slash or backslash. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}
