// Validates engine configurations (every *.json in the given directories) against the published
// sing-box 1.12 JSON Schema, then checks what the schema cannot see: every tag a configuration
// references names a DNS server, outbound, endpoint or rule set that exists.
// Prints the first error of each failing file and a closing "N passed, N failed" line.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const Ajv2020 = require('ajv/dist/2020').default;
const addFormats = require('ajv-formats').default;
const here = dirname(fileURLToPath(import.meta.url));

// The schema carries non-standard "id" keywords that ajv refuses; drop every "id" that is a
// keyword (not a property name inside "properties").
function stripIds(node, underProperties = false) {
  if (Array.isArray(node)) return node.map((n) => stripIds(n));
  if (node === null || typeof node !== 'object') return node;
  const out = {};
  for (const [key, value] of Object.entries(node)) {
    if (key === 'id' && !underProperties) continue;
    out[key] = stripIds(value, key === 'properties' || key === 'patternProperties');
  }
  return out;
}

const schemaPath = join(here, 'node_modules/@black-duty/sing-box-schema/schema.json');
const schema = stripIds(JSON.parse(readFileSync(schemaPath, 'utf8')));
const ajv = new Ajv2020({ strict: false, allErrors: false });
addFormats(ajv);
const validate = ajv.compile(schema);

function tagErrors(config) {
  const errors = [];
  const servers = new Set((config.dns?.servers ?? []).map((s) => s.tag));
  const outs = new Set([...(config.outbounds ?? []), ...(config.endpoints ?? [])].map((o) => o.tag));
  const ruleSets = new Set((config.route?.rule_set ?? []).map((r) => r.tag));
  const need = (set, tag, where, kind) => {
    if (typeof tag === 'string' && !set.has(tag)) errors.push(`${where} names ${kind} "${tag}" that does not exist`);
  };
  const resolverTag = (r) => (typeof r === 'object' && r !== null ? r.server : r);

  if (config.dns) {
    need(servers, config.dns.final, 'dns.final', 'DNS server');
    (config.dns.rules ?? []).forEach((r, i) => {
      need(servers, r.server, `dns.rules[${i}].server`, 'DNS server');
      [].concat(r.rule_set ?? []).forEach((t) => need(ruleSets, t, `dns.rules[${i}].rule_set`, 'rule set'));
    });
    (config.dns.servers ?? []).forEach((s, i) => {
      need(outs, s.detour, `dns.servers[${i}].detour`, 'outbound');
      need(servers, resolverTag(s.domain_resolver), `dns.servers[${i}].domain_resolver`, 'DNS server');
    });
  }
  if (config.route) {
    need(outs, config.route.final, 'route.final', 'outbound');
    need(servers, resolverTag(config.route.default_domain_resolver), 'route.default_domain_resolver', 'DNS server');
    (config.route.rules ?? []).forEach((r, i) => {
      need(outs, r.outbound, `route.rules[${i}].outbound`, 'outbound');
      [].concat(r.rule_set ?? []).forEach((t) => need(ruleSets, t, `route.rules[${i}].rule_set`, 'rule set'));
    });
    (config.route.rule_set ?? []).forEach((r, i) => need(outs, r.download_detour, `route.rule_set[${i}].download_detour`, 'outbound'));
  }
  [...(config.outbounds ?? []), ...(config.endpoints ?? [])].forEach((o) => {
    need(outs, o.detour, `outbound "${o.tag}".detour`, 'outbound');
    need(servers, resolverTag(o.domain_resolver), `outbound "${o.tag}".domain_resolver`, 'DNS server');
  });
  return errors;
}

const files = [];
for (const arg of process.argv.slice(2)) {
  if (statSync(arg).isDirectory()) {
    for (const f of readdirSync(arg).sort()) if (f.endsWith('.json')) files.push(join(arg, f));
  } else {
    files.push(arg);
  }
}

let passed = 0;
let failed = 0;
for (const file of files) {
  let config;
  try {
    config = JSON.parse(readFileSync(file, 'utf8'));
  } catch (e) {
    console.log(`FAIL ${file}: not JSON: ${e.message}`);
    failed++;
    continue;
  }
  let problem = null;
  if (!validate(config)) {
    const e = validate.errors[0];
    problem = `schema: ${e.instancePath || '/'} ${e.message} ${JSON.stringify(e.params)}`;
  } else {
    const tags = tagErrors(config);
    if (tags.length) problem = `tags: ${tags[0]}`;
  }
  if (problem) {
    console.log(`FAIL ${file}: ${problem}`);
    failed++;
  } else {
    passed++;
  }
}
if (files.length === 0) {
  console.log('no configurations to validate');
  process.exit(1);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
