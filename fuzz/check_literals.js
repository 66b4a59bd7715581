'use strict';
// Evaluates every literal that the script-literal fuzz target wrote (one "<hex>\t<literal>" per
// line) the way the page receives it, as an argument in a script, and compares the string with
// the text it stands for. Run: node fuzz/check_literals.js <cases file>
const fs = require('node:fs');
const vm = require('node:vm');

const file = process.argv[2];
const lines = fs.readFileSync(file, 'utf8').split('\n').filter((line) => line !== '');
let failures = 0;
for (const line of lines) {
  const tab = line.indexOf('\t');
  const expected = line.slice(0, tab);
  const literal = line.slice(tab + 1);
  let value;
  try {
    value = vm.runInNewContext('received(' + literal + ')', { received: (v) => v });
  } catch (e) {
    value = e;
  }
  const got = typeof value === 'string' ? Buffer.from(value, 'utf8').toString('hex') : String(value);
  if (got !== expected) {
    failures++;
    if (failures <= 5) console.error(`literal ${literal.slice(0, 80)}: got ${got.slice(0, 80)}, want ${expected.slice(0, 80)}`);
  }
}
console.log(`check_literals: ${lines.length} literals evaluated, ${failures} differ`);
process.exit(failures === 0 && lines.length > 0 ? 0 : 1);
