// Placeholder until the article file lands: opens nothing and returns at once.
#include "articles/article_file.h"

void load_article(ArticleId) {}
