// The protocol's conformance suite (@modelcontextprotocol/conformance) against
// "hv-card mcp --http 0": every server scenario that applies to a server with tools and
// resources must pass. The others ask for test tools, prompts, logging, subscriptions,
// completion, sampling or elicitation, which this server does not offer (README, "Cards with
// an AI assistant", lists them and why).
// Run by ctest with HV_CARD set; exits non-zero when a scenario fails.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const applicable = [
  'server-initialize',
  'ping',
  'tools-list',
  'resources-list',
  'dns-rebinding-protection',
  'server-sse-multiple-streams',
];

const here = path.dirname(fileURLToPath(import.meta.url));
const suite = path.join(here, 'node_modules', '@modelcontextprotocol', 'conformance', 'dist', 'index.js');
const server = spawn(process.env.HV_CARD, ['mcp', '--http', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
const url = await new Promise((resolve, reject) => {
  let said = '';
  server.stderr.on('data', (chunk) => {
    said += chunk;
    const found = said.match(/serving (http:\/\/127\.0\.0\.1:\d+\/mcp)/);
    if (found) resolve(found[1]);
  });
  server.on('exit', (code) => reject(new Error(`hv-card mcp --http ended (${code}): ${said}`)));
});

// The suite writes its results into the working folder: a scratch one.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hv-mcp-conformance-'));
let failed = 0;
for (const scenario of applicable) {
  const run = spawnSync(process.execPath, [suite, 'server', '--url', url, '--scenario', scenario],
    { cwd: work, encoding: 'utf8', timeout: 120000 });
  const summary = (run.stdout.match(/Passed: .*/) || ['(no summary)'])[0];
  const ok = run.status === 0 && /, 0 failed/.test(summary) && !/Passed: 0\/0/.test(summary);
  console.log(`${ok ? 'ok' : 'FAILED'}  ${scenario}: ${summary}`);
  if (!ok) {
    failed += 1;
    console.log(run.stdout, run.stderr);
  }
}
server.kill('SIGTERM');
fs.rmSync(work, { recursive: true, force: true });
console.log(`${applicable.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
