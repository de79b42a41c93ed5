// hv-card mcp against the protocol's official TypeScript client (@modelcontextprotocol/sdk):
// every tool on a shipped card and on a broken one, each result checked against the tool's
// own output schema; the PNG a render returns; a large render cancelled; paths outside the
// client's roots refused; and, over raw standard input, the protocol's errors.
// Run by ctest (tests/cli/CMakeLists.txt) with HV_CARD and HV_SOURCE_DIR set.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { pathToFileURL } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ListRootsRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import Ajv from 'ajv';

const hvCard = process.env.HV_CARD;
const sourceDir = process.env.HV_SOURCE_DIR;
assert.ok(hvCard && sourceDir, 'HV_CARD and HV_SOURCE_DIR must be set');
const shipped = path.join(sourceDir, 'assets', 'json');

// The client's one root: a scratch folder with copies of shipped cards, a broken card and a
// link that leads out of it.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'hv-mcp-'));
for (const name of ['vote_start.json', 'template_vote_live.json', 'template_vote_live.data.json'])
  fs.copyFileSync(path.join(shipped, name), path.join(root, name));
const broken = {
  type: 'column',
  children: [
    { type: 'text', param: { text: 'x', line: 2.0 } },
    { type: 'radio', formId: 'f', param: { max: 1, list: [] } },
  ],
};
// JSON.stringify writes 2.0 as 2: the decimal is written by hand.
const brokenText = JSON.stringify(broken).replace('"line":2', '"line":2.0');
fs.writeFileSync(path.join(root, 'broken.json'), brokenText);
fs.symlinkSync(path.join(shipped, 'template_signup.json'), path.join(root, 'escape.json'));

const voteStart = JSON.parse(fs.readFileSync(path.join(shipped, 'vote_start.json'), 'utf8'));

let client;
let transport;
const tools = new Map();
const validators = new Map();
const ajv = new Ajv({ strict: false, allErrors: true });

async function connect(args = []) {
  const c = new Client({ name: 'hv-card-tests', version: '1.0.0' }, { capabilities: { roots: {} } });
  c.setRequestHandler(ListRootsRequestSchema, async () => ({
    roots: [{ uri: pathToFileURL(root).href, name: 'scratch' }],
  }));
  const t = new StdioClientTransport({ command: hvCard, args: ['mcp', ...args], stderr: 'pipe' });
  await c.connect(t);
  return { c, t };
}

before(async () => {
  ({ c: client, t: transport } = await connect());
  const listed = await client.listTools();
  for (const tool of listed.tools) {
    tools.set(tool.name, tool);
    validators.set(tool.name, ajv.compile(tool.outputSchema));
  }
});

after(async () => {
  await client?.close();
  fs.rmSync(root, { recursive: true, force: true });
});

// Calls a tool and checks its structured result against the tool's own output schema.
async function call(name, args, options) {
  const result = await client.callTool({ name, arguments: args }, undefined, options);
  assert.equal(result.content[0].type, 'text', `${name}: the first content is text`);
  if (result.structuredContent !== undefined) {
    const validate = validators.get(name);
    assert.ok(validate(result.structuredContent),
      `${name}: result breaks its output schema: ${ajv.errorsText(validate.errors)}`);
    assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent,
      `${name}: the text is the structured result`);
  } else {
    assert.equal(result.isError, true, `${name}: only errors come without structured content`);
  }
  return result;
}

function png(result) {
  const image = result.content.find((block) => block.type === 'image');
  assert.ok(image, 'an image block');
  assert.equal(image.mimeType, 'image/png');
  const bytes = Buffer.from(image.data, 'base64');
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'a PNG signature');
  return { bytes, width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

test('tools/list: every tool with a description, input and output schema', () => {
  assert.deepEqual([...tools.keys()].sort(), [
    'card_schema', 'diff_cards', 'fill_card', 'generate_bot_code', 'get_template',
    'list_templates', 'render_card', 'validate_card',
  ], 'send_card only with --config');
  for (const tool of tools.values()) {
    assert.ok(tool.description.length > 80, `${tool.name}: a description for a model`);
    assert.equal(tool.inputSchema.type, 'object');
    assert.equal(tool.outputSchema.type, 'object');
    assert.equal(tool.annotations.readOnlyHint, true, `${tool.name} changes nothing`);
  }
});

// Each tool on a shipped card (by path and inline) and on a broken one.
const cases = [
  ['validate_card', { path: 'vote_start.json' }, (r) => {
    assert.equal(r.structuredContent.valid, true);
    assert.deepEqual(r.structuredContent.errors, []);
  }],
  ['validate_card', { path: 'template_vote_live.json' }, (r) => {
    assert.equal(r.structuredContent.valid, true);
    assert.deepEqual(r.structuredContent.sets, ['进行中', '已截止'], 'every data set beside it');
  }],
  ['validate_card', { path: 'broken.json' }, (r) => {
    const { valid, errors } = r.structuredContent;
    assert.equal(valid, false);
    assert.equal(errors[0].path, 'children[0].param.line');
    assert.deepEqual([errors[0].fix.kind, errors[0].fix.to], ['number_from_text', '2']);
  }],
  ['validate_card', { card: '{"type": "column",\n "children": [}' }, (r) => {
    assert.deepEqual([r.structuredContent.errors[0].line, r.structuredContent.valid], [2, false]);
  }],
  ['validate_card', { card: { type: 'column', children: [{ type: 'title', param: { txet: 'a' } }] } },
    (r) => {
      const warning = r.structuredContent.warnings.find((w) => w.path === 'children[0].param.txet');
      assert.ok(warning, 'the misspelled member is named');
      assert.deepEqual([warning.fix.kind, warning.fix.to], ['rename_member', 'text']);
    }],
  ['fill_card', { path: 'template_vote_live.json', set: '已截止' }, (r) => {
    assert.equal(r.structuredContent.ok, true);
    assert.doesNotMatch(JSON.stringify(r.structuredContent.card), /\$\{/);
    assert.equal(r.structuredContent.set, '已截止');
  }],
  ['fill_card', { card: { type: 'column', children: [{ type: 'text', param: { text: '${who}' } }] },
    data: {} }, (r) => {
    assert.equal(r.structuredContent.missing[0].path, 'children[0].param.text');
  }],
  ['fill_card', { card: { type: 'column', children: [{ type: 'text', param: { text: '${who' } }] },
    data: {}, strict: true }, (r) => {
    assert.equal(r.isError, true);
    assert.equal(r.structuredContent.ok, false);
  }],
  ['render_card', { card: voteStart, scale: 2 }, (r) => {
    const picture = png(r);
    const s = r.structuredContent;
    assert.equal(picture.width, 608, 'the chat client width at scale 2');
    assert.deepEqual([s.image.width, s.image.height], [picture.width, picture.height]);
    assert.equal(picture.height, Math.ceil(s.height * 2));
    assert.equal(s.blocks.length, voteStart.children.length);
    assert.deepEqual(s.blocks.map((b) => b.type), voteStart.children.map((b) => b.type));
  }],
  ['render_card', { path: 'broken.json' }, (r) => {
    assert.equal(r.isError, true);
    assert.equal(r.structuredContent.errors[0].path, 'children[0].param.line');
  }],
  ['diff_cards', { old_path: 'vote_start.json', new_card: { ...voteStart,
    children: voteStart.children.slice(1) }, picture: true }, (r) => {
    const s = r.structuredContent;
    assert.equal(s.same, false);
    assert.deepEqual(s.changes.map((c) => c.change), ['removed']);
    assert.equal(png(r).width, s.image.width);
  }],
  ['diff_cards', { old_card: '{', new_path: 'vote_start.json' }, (r) => {
    assert.equal(r.isError, true);
    assert.equal(r.structuredContent.errors[0].side, 'old');
  }],
  ['card_schema', {}, (r) => {
    assert.match(r.structuredContent.schema.$schema, /2020-12/);
    assert.ok(r.structuredContent.kinds.some((k) => k.type === 'radio'));
  }],
  ['list_templates', {}, (r) => {
    const vote = r.structuredContent.templates.find((t) => t.name === 'vote_start');
    assert.equal(vote.title, '团建目的地投票');
    assert.ok(r.structuredContent.templates.find((t) => t.name === 'template_vote_live').has_data);
    assert.ok(r.structuredContent.components.some((c) => c.name === 'form_input'));
  }],
  ['get_template', { name: 'vote_start' }, (r) => {
    assert.deepEqual(r.structuredContent.card, voteStart);
  }],
  ['get_template', { name: 'no_such_card' }, (r) => {
    assert.equal(r.isError, true);
    assert.match(r.content[0].text, /list_templates/);
  }],
  ['generate_bot_code', { path: 'template_vote_live.json', language: 'python' }, (r) => {
    assert.equal(r.structuredContent.file_name, 'send_card.py');
    assert.match(r.structuredContent.code, /def build_card/);
  }],
  ['generate_bot_code', { card: voteStart, language: 'cobol' }, (r) => {
    assert.equal(r.isError, true);
  }],
  ['generate_bot_code', { card: { type: 'column', children: [{ type: 'text',
    param: { text: '${a +}' } }] }, language: 'node' }, (r) => {
    assert.equal(r.structuredContent.ok, false);
    assert.equal(r.structuredContent.errors[0].path, 'children[0].param.text');
  }],
];

for (const [name, args, check] of cases) {
  test(`${name} ${JSON.stringify(args).slice(0, 70)}`, async () => check(await call(name, args)));
}

test('render_card draws the same PNG as hv-card render --png', async () => {
  const out = path.join(root, 'cli.png');
  const cli = spawnSync(hvCard, ['render', '--scale', '2', '--png', out,
    path.join(shipped, 'vote_start.json')]);
  assert.equal(cli.status, 0, String(cli.stderr));
  const result = await call('render_card', { path: 'vote_start.json', scale: 2 });
  assert.ok(png(result).bytes.equals(fs.readFileSync(out)));
});

test('paths outside the roots are refused', async () => {
  for (const refused of [path.join(shipped, 'vote_start.json'), '../' + path.basename(root) + '/../x.json',
    'escape.json', '/etc/passwd']) {
    const result = await call('validate_card', { path: refused });
    assert.equal(result.isError, true, refused);
    assert.match(result.content[0].text, /outside the folders/, refused);
  }
});

test('a large render reports progress and is cancelled', async () => {
  const blocks = [];
  for (let i = 0; i < 160; ++i)
    blocks.push({ type: 'text', param: { text: `第 ${i} 行：一段够长的文字，会折成好几行显示。`.repeat(3) } });
  const seen = [];
  const original = transport.onmessage;
  transport.onmessage = (message) => { seen.push(message); original(message); };
  const controller = new AbortController();
  const progress = [];
  const pending = client.callTool({ name: 'render_card', arguments: { card: { type: 'column',
    children: blocks }, scale: 2 } }, undefined, {
    signal: controller.signal,
    onprogress: (p) => { progress.push(p); if (progress.length === 2) controller.abort('enough'); },
  });
  await assert.rejects(pending, /enough|abort/i);
  // The next call runs once the cancelled one has stopped.
  await call('card_schema', {});
  transport.onmessage = original;
  const request = seen.find((m) => m.method === 'notifications/progress');
  assert.ok(request, 'progress was told');
  const last = progress[progress.length - 1];
  assert.ok(last.progress < last.total, 'the drawing stopped before its end');
  const told = seen.filter((m) => m.method === 'notifications/progress').map((m) => m.params.progress);
  assert.ok(Math.max(...told) < last.total, 'no more progress after the cancellation');
  assert.ok(!seen.some((m) => 'result' in m && m.result?.structuredContent?.blocks?.length === 160),
    'the cancelled call got no answer');
});

// The raw protocol: errors for bad messages, and the server lives on.
test('malformed messages and unknown methods get errors and never end the server', async () => {
  const child = spawn(hvCard, ['mcp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const answers = [];
  lines.on('line', (line) => answers.push(JSON.parse(line)));
  const send = (text) => child.stdin.write(text + '\n');
  send('{"jsonrpc": "2.0", "id": 1, "method": "tools/list"}');
  send('not json');
  send('[{"jsonrpc": "2.0", "id": 2, "method": "ping"}]');
  send('{"jsonrpc": "2.0", "id": 3, "method": "initialize", "params": {"protocolVersion": "1999-01-01", "capabilities": {}, "clientInfo": {"name": "raw", "version": "1"}}}');
  send('{"jsonrpc": "2.0", "id": 4, "method": "no/such"}');
  send('{"jsonrpc": "2.0", "id": 5, "method": "tools/call", "params": {"name": "no_such_tool"}}');
  send('{"jsonrpc": "2.0", "id": 6, "method": "resources/read", "params": {"uri": "hv-card://nothing"}}');
  send('{"jsonrpc": "2.0", "id": 7, "method": "resources/read", "params": {"uri": "hv-card://docs/card-data.md"}}');
  send('{"jsonrpc": "2.0", "id": 8, "method": "ping"}');
  child.stdin.end();
  const [code] = await new Promise((resolve) => child.on('exit', (...a) => resolve(a)));
  assert.equal(code, 0, 'a clean end at the end of input');
  const byId = new Map(answers.filter((a) => a.id !== null).map((a) => [a.id, a]));
  const nulls = answers.filter((a) => a.id === null).map((a) => a.error.code);
  assert.deepEqual(nulls.sort(), [-32700, -32600].sort(), 'parse error, and no batches');
  assert.equal(byId.get(1).error.code, -32600, 'initialize comes first');
  assert.equal(byId.get(3).result.protocolVersion, '2025-11-25', 'an unknown version gets the newest');
  assert.equal(byId.get(4).error.code, -32601);
  assert.equal(byId.get(5).error.code, -32602);
  assert.equal(byId.get(6).error.code, -32002);
  assert.match(byId.get(7).result.contents[0].text, /^# Cards with data/);
  assert.deepEqual(byId.get(8).result, {});
});

test('resources: the schema, the data language and the templates', async () => {
  const { resources } = await client.listResources();
  const uris = resources.map((r) => r.uri);
  assert.ok(uris.includes('hv-card://schema/card.schema.json'));
  assert.ok(uris.includes('hv-card://templates/vote_start'));
  const schema = await client.readResource({ uri: 'hv-card://schema/card.schema.json' });
  const committed = fs.readFileSync(path.join(sourceDir, 'assets/schema/card.schema.json'), 'utf8');
  assert.deepEqual(JSON.parse(schema.contents[0].text), JSON.parse(committed));
  const template = await client.readResource({ uri: 'hv-card://templates/vote_start' });
  assert.deepEqual(JSON.parse(template.contents[0].text), voteStart);
});

test('Streamable HTTP: a tool call with progress, sessions, and other origins refused', async () => {
  const { StreamableHTTPClientTransport } = await import('@modelcontextprotocol/sdk/client/streamableHttp.js');
  const server = spawn(hvCard, ['mcp', '--http', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    const url = await new Promise((resolve) => {
      let said = '';
      server.stderr.on('data', (chunk) => {
        said += chunk;
        const found = said.match(/serving (http:\/\/127\.0\.0\.1:\d+\/mcp)/);
        if (found) resolve(found[1]);
      });
    });
    const http = new Client({ name: 'hv-card-tests', version: '1.0.0' });
    const t = new StreamableHTTPClientTransport(new URL(url));
    await http.connect(t);
    const progress = [];
    const result = await http.callTool({ name: 'render_card', arguments: { card: voteStart } },
      undefined, { onprogress: (p) => progress.push(p.progress) });
    assert.equal(png(result).width, 304);
    assert.ok(progress.length >= 3, 'progress on the event stream before the answer');
    assert.deepEqual([...progress].sort((a, b) => a - b), progress, 'progress only rises');

    const headers = { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream',
      'Mcp-Session-Id': t.sessionId };
    const ping = JSON.stringify({ jsonrpc: '2.0', id: 9, method: 'ping' });
    const post = (extra) => fetch(url, { method: 'POST', headers: { ...headers, ...extra }, body: ping });
    assert.equal((await post({})).status, 200);
    assert.equal((await post({ Origin: 'http://evil.example' })).status, 403);
    assert.equal((await post({ Origin: 'http://localhost:3000' })).status, 200);
    assert.equal((await post({ 'Mcp-Session-Id': 'nope' })).status, 404);
    assert.equal((await post({ 'MCP-Protocol-Version': '1999-01-01' })).status, 400);
    assert.equal((await fetch(url, { method: 'DELETE', headers })).status, 200);
    assert.equal((await post({})).status, 404, 'an ended session is gone');
  } finally {
    server.kill('SIGTERM');
  }
});

// send_card against hv-devserver, the local stand-in for the platform, as scripts/run sets
// it up: a configuration with a random application key and signing secret, every host at
// the local server. The message must arrive, and the secret must never come back to the
// assistant, neither in a sent card's answer nor in a refusal.
test('send_card posts to the configured channel and never shows the secret', async (t) => {
  const devserver = process.env.HV_DEVSERVER;
  if (!devserver) {
    t.skip('hv-devserver is not built');
    return;
  }
  const { randomBytes } = await import('node:crypto');
  const key = randomBytes(16).toString('hex');
  const secret = randomBytes(32).toString('hex');
  const channel = '38' + String(randomBytes(6).readUIntBE(0, 6) % 1e16).padStart(16, '0');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hv-mcp-send-'));
  const writeConfig = (name, base, signingSecret) => {
    const file = path.join(scratch, name);
    const hosts = Object.fromEntries(['dev', 'dev2', 'pre', 'pro', 'sandbox', 'newtest']
      .map((env) => [env, base]));
    fs.writeFileSync(file, JSON.stringify({ hosts, botEndpoint: base, channelId: channel,
      appKey: key, signingSecret, installationId: 'hv-card-mcp-test' }), { mode: 0o600 });
    return file;
  };
  const data = path.join(scratch, 'data');
  const server = spawn(devserver, ['--config', writeConfig('server.json', 'http://127.0.0.1:1', secret),
    '--port', '0', '--data', data], { stdio: ['ignore', 'pipe', 'pipe'] });
  const clients = [];
  try {
    const port = await new Promise((resolve, reject) => {
      let said = '';
      server.stdout.on('data', (chunk) => {
        said += chunk;
        const found = said.match(/listening on (\d+)/);
        if (found) resolve(Number(found[1]));
      });
      server.on('exit', (code) => reject(new Error(`hv-devserver ended (${code})`)));
    });
    const base = `http://127.0.0.1:${port}`;
    const home = path.join(scratch, 'home');
    fs.mkdirSync(home);
    // A client of hv-card mcp --config FILE; everything the server says is kept.
    const configured = async (configFile) => {
      const c = new Client({ name: 'hv-card-tests', version: '1.0.0' }, { capabilities: { roots: {} } });
      c.setRequestHandler(ListRootsRequestSchema, async () => ({
        roots: [{ uri: pathToFileURL(root).href, name: 'scratch' }],
      }));
      const env = { ...process.env, HV_CARD_EDITOR_HOME: home };
      delete env.HV_CARD_EDITOR_CONFIG;
      const tr = new StdioClientTransport({ command: hvCard, args: ['mcp', '--config', configFile],
        env, stderr: 'pipe' });
      const entry = { c, tr, stderr: '' };
      tr.stderr.on('data', (chunk) => { entry.stderr += chunk; });
      await c.connect(tr);
      clients.push(entry);
      return entry;
    };
    const results = [];
    const send = async (c, args) => {
      const result = await c.callTool({ name: 'send_card', arguments: args });
      results.push(result);
      return result;
    };
    const stored = () => (fs.existsSync(path.join(data, 'messages.jsonl'))
      ? fs.readFileSync(path.join(data, 'messages.jsonl'), 'utf8').trim().split('\n')
        .filter(Boolean).map((line) => JSON.parse(line))
      : []);

    const good = await configured(writeConfig('client.json', base, secret));
    const listed = (await good.c.listTools()).tools;
    assert.ok(!tools.has('send_card'), 'without --config there is no send_card');
    const sendTool = listed.find((tool) => tool.name === 'send_card');
    assert.ok(sendTool, 'with --config send_card is offered');
    // A message posted to a channel changes the world outside and cannot be taken back, but
    // it only adds: the protocol's destructiveHint is for updates that destroy.
    assert.equal(sendTool.annotations.readOnlyHint, false);
    assert.equal(sendTool.annotations.openWorldHint, true);
    assert.equal(sendTool.annotations.destructiveHint, false);
    assert.equal(sendTool.annotations.idempotentHint, false, 'each call posts one more message');
    const validate = ajv.compile(sendTool.outputSchema);

    // A shipped card, and a template filled with the data set named.
    const sent = await send(good.c, { path: 'vote_start.json' });
    assert.notEqual(sent.isError, true, sent.content[0].text);
    assert.ok(validate(sent.structuredContent), ajv.errorsText(validate.errors));
    assert.deepEqual(JSON.parse(sent.content[0].text), sent.structuredContent);
    assert.equal(sent.structuredContent.sent, true);
    const answer = sent.structuredContent.result;
    assert.equal(answer.chat_id, channel);
    let messages = stored();
    assert.equal(messages.length, 1);
    assert.deepEqual([messages[0].message_id, messages[0].chat_id], [answer.message_id, channel]);
    assert.deepEqual(messages[0].content, voteStart, 'the card as it was sent');

    const filled = await send(good.c, { path: 'template_vote_live.json', set: '已截止' });
    assert.equal(filled.structuredContent.sent, true, filled.content[0].text);
    messages = stored();
    assert.equal(messages.length, 2);
    assert.doesNotMatch(JSON.stringify(messages[1].content), /\$\{/, 'filled before it was sent');

    // A card the chat client cannot show is refused before it leaves.
    const broken = await send(good.c, { path: 'broken.json' });
    assert.equal(broken.isError, true);
    assert.equal(broken.structuredContent.sent, false);
    assert.equal(broken.structuredContent.errors[0].path, 'children[0].param.line');
    assert.equal(stored().length, 2, 'nothing stored for a refused card');

    // The server refuses a request signed with another secret: the refusal is told, the
    // secret is not.
    const wrong = await configured(writeConfig('wrong.json', base, secret.split('').reverse().join('')));
    const refused = await send(wrong.c, { card: voteStart });
    assert.equal(refused.isError, true);
    assert.equal(refused.structuredContent.sent, false);
    assert.match(refused.structuredContent.errors[0].message, /did not take the card/);
    assert.equal(stored().length, 2);

    const reversed = secret.split('').reverse().join('');
    for (const result of results) {
      const said = JSON.stringify(result);
      assert.ok(!said.includes(secret) && !said.includes(reversed), `a secret in ${said}`);
    }
    for (const { stderr } of clients)
      assert.ok(!stderr.includes(secret) && !stderr.includes(reversed), 'a secret in the log');
  } finally {
    for (const { c } of clients)
      await c.close();
    server.kill('SIGTERM');
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
