// The operator console's calls to the service: one typed function per route, paths written here only.
import { apiRequest, segment, query } from '../core/api';

// ---------------------------------------------------------------------------
// Operator console.
