// SPDX-License-Identifier: MIT
// The program's imports, checked as it is linked: it imports from the page alone (module "page",
// what web_page.js gives it). A call of the C library's that the device does not answer would
// leave an import no page gives, and the page could not start the program.
// Usage: node check_imports.mjs PROGRAM.wasm
import { readFileSync } from 'node:fs';

const program = process.argv[2];
const imports = WebAssembly.Module.imports(new WebAssembly.Module(readFileSync(program)));
const foreign = imports.filter((i) => i.module !== 'page').map((i) => `${i.module}.${i.name}`);
if (foreign.length) {
  console.error(`${program}: imports that the page does not give: ${foreign.join(', ')}`);
  process.exit(1);
}
