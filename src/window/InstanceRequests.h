#pragma once

class QJsonObject;
class TFmTrans;

// Carries out on the window a request of another program of the user's: a
// second start, quillory-cli or the browser (the instance channel and the
// session bus hand them over).
void DispatchInstanceRequest(TFmTrans &window, const QJsonObject &request);
