// The interview memory: claims the candidate made, objections the interviewer raised and a topic
// index, derived from each turn by keyword rules. No model call is involved.
import type { InterviewMemory, MemoryChallenge, MemoryFact, TopicEntry } from "../../core/store_types";

export const technologyKeywords = [
  "postgresql",
  "postgres",
  "mysql",
  "mongodb",
  "dynamodb",
  "cassandra",
  "redis",
  "kafka",
  "rabbitmq",
  "grpc",
  "graphql",
  "rest",
  "docker",
  "kubernetes",
  "k8s",
  "aws",
  "gcp",
  "azure",
  "golang",
  "go",
  "python",
  "typescript",
  "javascript",
  "react",
  "nextjs",
  "vue",
  "rust",
  "c++",
  "java",
  "spring",
  "terraform",
  "elasticsearch",
  "opensearch",
  "clickhouse",
  "snowflake",
  "spark",
  "hadoop",
  "microservices",
  "monolith",
  "event-driven",
  "sharding",
  "replication",
  "partitioning",
  "raft",
  "paxos",
  "redlock",
  "jwt",
  "oauth",
  "consul",
  "envoy",
];

const claimWords =
  /\b(?:sharded|migrated|built|scaled|chose|preferred|configured|reduced|latency|rps|\d+(?:\.\d+)?)\b/i;
const challengeWords =
  /\b(?:why not|challenge|spof|bottleneck|split-brain|fail|tradeoff|downside|issue|limitation)\b/i;

function capitalised(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}

export interface TurnExtract {
  facts: MemoryFact[];
  challenge: MemoryChallenge | null;
  topic: TopicEntry | null;
}

export function extractFromTurn(turn: number, interviewer: string, candidate: string): TurnExtract {
  const lower = `${interviewer} ${candidate}`.toLowerCase();
  const present = technologyKeywords.filter((keyword) => lower.includes(keyword));
  const facts: MemoryFact[] = [];
  if (candidate.trim() !== "") {
    for (const sentence of candidate.split(/[.!?]+/)) {
      const sentenceLower = sentence.toLowerCase();
      if (!claimWords.test(sentence)) continue;
      for (const keyword of present) {
        if (!sentenceLower.includes(keyword)) continue;
        const subject = capitalised(keyword);
        if (facts.some((fact) => fact.subject === subject)) continue;
        facts.push({ turnId: turn, subject, claim: sentence.slice(0, 120).trim() });
      }
    }
  }
  let challenge: MemoryChallenge | null = null;
  if (interviewer.trim() !== "" && challengeWords.test(interviewer)) {
    challenge = {
      turnId: turn,
      topic: present[0] ? capitalised(present[0]) : "Architecture",
      challenge: interviewer.slice(0, 120).trim(),
    };
  }
  let topic: TopicEntry | null = null;
  if (present.length > 0) {
    const source = interviewer || candidate;
    topic = {
      turnId: turn,
      topic: present.map(capitalised).join(", "),
      summary: source.slice(0, 80).replace(/\s+/g, " ").trim(),
    };
  }
  return { facts, challenge, topic };
}

function turnLabel(turn: number): string {
  return `T${String(turn).padStart(2, "0")}`;
}

export function memoryDigest(memory: InterviewMemory): string {
  const lines: string[] = [];
  if (memory.challenges.length > 0) {
    lines.push("INTERVIEWER CHALLENGES / CONSTRAINTS:");
    for (const entry of memory.challenges.slice(-4))
      lines.push(`- [${turnLabel(entry.turnId)}] ${entry.topic}: ${entry.challenge}`);
  }
  if (memory.facts.length > 0) {
    lines.push("ESTABLISHED CANDIDATE CLAIMS:");
    for (const entry of memory.facts.slice(-6))
      lines.push(`- [${turnLabel(entry.turnId)}] ${entry.subject}: ${entry.claim}`);
  }
  const text = lines.join("\n").trim();
  return text.length > 1500 ? `${text.slice(0, 1500)}\n...` : text;
}

export function topicIndexText(memory: InterviewMemory): string {
  return memory.topicIndex
    .slice(-15)
    .map((entry) => `${turnLabel(entry.turnId)} | ${entry.topic} | ${entry.summary}`)
    .join("\n");
}

export function updateMemoryFromTranscript(
  memory: InterviewMemory,
  turn: number,
  interviewer: string,
  candidate: string,
): InterviewMemory {
  if (memory.lastProcessedTurn >= turn) return memory;
  const extract = extractFromTurn(turn, interviewer, candidate);
  const facts = [...memory.facts];
  for (const fact of extract.facts) {
    const same = facts.findIndex((old) => old.subject.toLowerCase() === fact.subject.toLowerCase());
    if (same >= 0) facts[same] = fact;
    else facts.push(fact);
  }
  const next: InterviewMemory = {
    version: memory.version + 1,
    lastProcessedTurn: turn,
    facts: facts.slice(-10),
    challenges: [...memory.challenges, ...(extract.challenge ? [extract.challenge] : [])].slice(-6),
    topicIndex: [...memory.topicIndex, ...(extract.topic ? [extract.topic] : [])].slice(-20),
    rawDigestText: "",
  };
  next.rawDigestText = memoryDigest(next);
  return next;
}

const backReference =
  /\b(?:earlier|previously|before|as you said|as you mentioned|going back to|you said|you mentioned|in your previous|what did you say)\b/;
const demonstrative =
  /\bthat\s+(?:database|service|architecture|approach|queue|cluster|migration|system|tool)\b|\b(?:how would that|why that|why did you choose that|would that scale|about that)\b/;

export interface BackReference {
  shouldRetrieve: boolean;
  matchedTopics: string[];
  matchedTurnIds: number[];
}

export function backReferenceTest(question: string, memory: InterviewMemory): BackReference {
  const q = question.trim().toLowerCase();
  if (q === "") return { shouldRetrieve: false, matchedTopics: [], matchedTurnIds: [] };
  const topics: string[] = [];
  const turns: number[] = [];
  for (const entry of memory.topicIndex) {
    const topic = entry.topic.toLowerCase();
    if (topic.length >= 3 && q.includes(topic)) {
      topics.push(entry.topic);
      turns.push(entry.turnId);
    }
  }
  for (const fact of memory.facts) {
    const subject = fact.subject.toLowerCase();
    if (subject.length >= 3 && q.includes(subject) && !turns.includes(fact.turnId)) {
      topics.push(fact.subject);
      turns.push(fact.turnId);
    }
  }
  const words = q.split(/\s+/).length;
  const shouldRetrieve = backReference.test(q) || demonstrative.test(q) || (turns.length > 0 && words <= 6);
  return {
    shouldRetrieve,
    matchedTopics: [...new Set(topics)],
    matchedTurnIds: [...new Set(turns)].slice(-2),
  };
}
