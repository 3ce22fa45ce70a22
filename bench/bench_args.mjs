// The command line both page benchmarks take:
//   [BUILD_DIR] [--before MERIVANE_WEB] [other --name value options]
// BUILD_DIR defaults to build-rel where it holds merivane-web, else build.
import fs from "node:fs";
import path from "node:path";

export const root = path.resolve(import.meta.dirname, "..");

// Reads the options out of `argv` (each named option takes one value), checks
// that --before names a program, and points MERIVANE_CMD at the build's
// merivane-cmd unless it is set.
export const benchArgs = (argv = process.argv.slice(2)) => {
  const args = [...argv];
  const option = (name) => {
    const at = args.indexOf(name);
    if (at < 0) return null;
    const [, value] = args.splice(at, 2);
    if (value === undefined) throw new Error(`${name} needs a value`);
    return value;
  };
  const before = option("--before");
  const beforeWeb = before === null ? null : path.resolve(before);
  if (beforeWeb !== null && !fs.existsSync(beforeWeb)) throw new Error(`--before: no program at ${beforeWeb}`);
  const rest = { option, beforeWeb };
  return {
    ...rest,
    // The build directory is read last, once every option has been taken out.
    buildDir: () => {
      const dir = path.resolve(
        root,
        args[0] ?? (fs.existsSync(path.join(root, "build-rel", "tools", "merivane-web")) ? "build-rel" : "build"),
      );
      process.env.MERIVANE_CMD ??= path.join(dir, "tools", "merivane-cmd");
      return dir;
    },
  };
};
