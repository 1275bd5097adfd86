#pragma once

struct TCliRequest;

// Runs what the arguments asked for: reads the stored settings and the
// environment under the request's options, and lists, sends or translates.
// Runs the application's event loop where there is something to wait for;
// gives the exit code.
int RunCliRequest(const TCliRequest &request);
