#!/usr/bin/env python3
"""Fails when the project's libraries link in a cycle; prints each cycle."""
import sys


def cycles(edges):
    graph = {}
    for a, b in edges:
        graph.setdefault(a, []).append(b)
        graph.setdefault(b, [])
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph[node]):
            if state.get(nxt) == "open":
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def main(path):
    with open(path) as f:
        edges = [tuple(line.split()) for line in f if len(line.split()) == 2]
    if not edges:
        print(f"{path}: no links read")
        return 1
    found = cycles(edges)
    for cycle in found:
        print("link cycle: " + " -> ".join(cycle))
    print(f"{len(edges)} links between {len({n for e in edges for n in e})} libraries, {len(found)} cycles")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
