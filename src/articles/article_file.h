// The article file: finding an article by its id, its header, and reading its lines.
#pragma once

using ArticleId = char;

// Finds the article in the article file and shows it in the viewer; returns when the viewer does.
void load_article(ArticleId id);
