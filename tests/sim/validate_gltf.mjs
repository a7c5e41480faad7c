// Runs the Khronos glTF validator on one file and prints its report; the
// status is 1 when the report holds any error or warning, 2 when the file
// or the validator cannot be read.
//   node validate_gltf.mjs VALIDATOR_DIR FILE.glb
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";

const [validatorDir, file] = process.argv.slice(2);
if (!validatorDir || !file) {
  console.error("usage: node validate_gltf.mjs VALIDATOR_DIR FILE.glb");
  process.exit(2);
}
let validator;
let bytes;
try {
  validator = createRequire(path.join(path.resolve(validatorDir), "index.js"))("gltf-validator");
  bytes = new Uint8Array(await readFile(file));
} catch (error) {
  console.error(`validate_gltf: ${error.message}`);
  process.exit(2);
}
const report = await validator.validateBytes(bytes, { maxIssues: 100 });
const { numErrors, numWarnings, numInfos, numHints, messages } = report.issues;
console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints`);
for (const m of messages) {
  console.log(`  ${["error", "warning", "info", "hint"][m.severity]} ${m.code} ${m.pointer ?? ""}: ${m.message}`);
}
const info = report.info ?? {};
console.log(
  `  ${info.animationCount} animations, ${info.materialCount} materials, ${info.drawCallCount} draw calls, ` +
    `${info.totalTriangleCount} triangles`,
);
process.exit(numErrors > 0 || numWarnings > 0 ? 1 : 0);
